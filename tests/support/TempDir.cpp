/*
 * Makes a new, uniquely named folder for one test, removes it with its content afterwards, and
 * reads and writes whole files as raw bytes. Failing to make the folder or to open a file throws,
 * while removal ignores errors, since a destructor must not throw.
 */
#include "tests/support/TempDir.h"

#include "base/Path.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostrel::test {

namespace {

// The temporary folder the tests were started with: tests of the player
// point TMPDIR at folders of their own.
const std::string& BaseFolder() {
  // Worked out once per process: a TMPDIR set after the first TTempDir does not move later ones.
  static const std::string base = [] {
#ifdef _WIN32
    return GenericUtf8Path(std::filesystem::temp_directory_path());
#else
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp");
#endif
  }();
  return base;
}

} // namespace

TTempDir::TTempDir() {
#ifdef _WIN32
  // No mkdtemp: a random name, made only where nothing is.
  static std::mt19937 random(std::random_device{}());
  std::string pattern;
  for (int attempt = 0;; ++attempt) {
    pattern = BaseFolder() + "/ostrel-test-" + std::to_string(random() % 100000000);
    std::error_code ec;
    // create_directory returns false for a name that exists, so a folder left by another run is
    // never taken over. After 101 failed tries (attempt 0 to 100) the constructor gives up.
    if (std::filesystem::create_directory(FileSystemPath(pattern), ec)) break;
    if (attempt == 100) throw std::runtime_error("cannot make a temporary folder in " + BaseFolder());
  }
  FPath = GenericUtf8Path(std::filesystem::canonical(FileSystemPath(pattern))) + "/";
#else
  std::string pattern = BaseFolder() + "/ostrel-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // canonical needs an existing path, so it comes after mkdtemp; it also resolves links in the
  // base folder.
  FPath = std::filesystem::canonical(pattern).string() + "/";
#endif
}

TTempDir::~TTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(FileSystemPath(FPath), ec);
}

void WriteTextFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path file = FileSystemPath(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  // A file that could not be opened ends here too, as writing to it leaves the stream failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace ostrel::test
