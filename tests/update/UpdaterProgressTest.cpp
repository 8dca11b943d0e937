// The update window's progress comes from the updater, for its download
// alone, in process against nginx: the version file and later requests keep
// the client's own transfer events.
#include "update/Updater.h"

#include "net/Http.h"
#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"
#include "update/Signature.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {
namespace {

// What the window was told, in order; progress as "progress" once per run
// of steps, with the last count kept.
class TRecordingView : public IUpdateView {
public:
  void OpenUpdateWindow() override { Calls.push_back("open"); }
  void DownloadBegins(std::int64_t expected) override { Calls.push_back("begin " + std::to_string(expected)); }
  void DownloadProgress(std::int64_t received) override {
    if (Calls.empty() || Calls.back() != "progress") Calls.push_back("progress");
    Received = received;
  }
  void CloseUpdateWindow() override { Calls.push_back("close"); }
  std::vector<std::string> Calls;
  std::int64_t Received = -1;
};

// The user's cache folder for the time of a test: what the updater keeps
// there stays out of the real one.
class TPrivateCacheFolder {
public:
  TPrivateCacheFolder() {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) FOld = old;
    ::setenv("XDG_CACHE_HOME", FDir.Path().c_str(), 1);
  }
  ~TPrivateCacheFolder() {
    if (FOld)
      ::setenv("XDG_CACHE_HOME", FOld->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }

private:
  TTempDir FDir;
  std::optional<std::string> FOld;
};

TEST(UpdaterProgress, OnlyTheDownloadMovesTheWindowAndItsEndClosesIt) {
  const TPrivateCacheFolder cache;
  TNginx server;
  TTempDir install;
  const std::string exe = install / "OstrelGamePlayer";
  WriteTextFile(exe, "the running program\n");
  SignFile(exe, GenerateKeyPair());
  const std::string download(1 << 20, 'n'); // unsigned: refused once it is in
  server.Put("_flashers_/OstrelGamePlayer.new", download);
  server.Put("_flashers_/version.txt",
             "progress test\r\n" + server.Address("/_flashers_/OstrelGamePlayer.new") + "\r\n");

  THttpClient http;
  std::vector<std::int64_t> own; // the sizes the client's own events saw
  http.Events.WorkBegin = [&](std::int64_t expected) { own.push_back(expected); };
  TUpdater updater(http, server.Address("/_flashers_/"), exe);
  updater.FetchVersionFile();
  ASSERT_EQ(own.size(), 1u) << "the version file keeps the client's events";

  TRecordingView view;
  EXPECT_EQ(updater.UpdateIfDue(view), TUpdateResult::Refused) << updater.RefusalReason();
  ASSERT_GE(view.Calls.size(), 4u);
  const std::vector<std::string> first(view.Calls.begin(), view.Calls.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::string>{"open", "begin " + std::to_string(download.size()), "progress", "close"}));
  EXPECT_EQ(view.Received, static_cast<std::int64_t>(download.size()));
  for (size_t i = 4; i < view.Calls.size(); ++i) EXPECT_EQ(view.Calls[i], "close") << "after the transfer's end";
  EXPECT_EQ(own.size(), 1u) << "the download reached the client's own events";

  http.GetText(server.Address("/_flashers_/version.txt"));
  EXPECT_EQ(own.size(), 2u) << "the client's own events did not come back";
}

} // namespace
} // namespace ostrel::test
