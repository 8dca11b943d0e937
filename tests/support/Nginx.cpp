/*
 * Turns the test nginx's access log into entries. LogNow parses the file as it stands, while Log
 * first polls it until enough lines are there and it has stopped growing.
 */
#include "tests/support/Nginx.h"

#include "base/Path.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace ostrel::test {

namespace {

std::vector<TAccess> ParseLog(const std::string& text) {
  std::vector<TAccess> entries;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    TAccess a;
    std::istringstream fields(line);
    std::string status;
    // "7|GET /x HTTP/1.1|200|A|B" gives connection 7, status 200 and user agent "A|B": the last
    // field runs to the end of the line.
    std::getline(fields, a.Connection, '|');
    std::getline(fields, a.Request, '|');
    std::getline(fields, status, '|');
    std::getline(fields, a.UserAgent);
    a.Status = std::atoi(status.c_str());
    entries.push_back(a);
  }
  return entries;
}

std::string ReadLog(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(FileSystemPath(path), ec) ? ReadTextFile(path) : std::string();
}

} // namespace

std::vector<TAccess> TNginx::LogNow() const { return ParseLog(ReadLog(FDir / "access.log")); }

std::vector<TAccess> TNginx::Log(size_t atLeast) const {
  const auto read = [&] { return ReadLog(FDir / "access.log"); };
  std::string text = read();
  // Gives up after about 5 s and returns what there is, so a caller must still check the count.
  for (int i = 0; i < 500 && static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < atLeast; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = read();
  }
  // Settled means two equal reads 25 ms apart, tried at most 20 times.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::string again = read();
    if (again == text) break;
    text = std::move(again);
  }
  return ParseLog(text);
}

void TNginx::Put(const std::string& path, const std::string& bytes) const { WriteTextFile(Root() + path, bytes); }

} // namespace ostrel::test
