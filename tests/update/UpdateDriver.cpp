// A stand-in for the player in the update tests: start-up steps 10, 11 and 14
// over the real files of its own executable, with no window. Each run appends
// one line to the file OSTREL_TEST_RECORD names:
//   <hash of its own executable's bytes>|<outcome>|<window left open: 0 or 1>
// An error's outcome ends in "(GET <address>)" when it names a request.
// OSTREL_TEST_CONTENT_BASE is the server; with OSTREL_TEST_PAUSE_AT=<step
// number> it prints "paused" at that step and waits for a line on its input;
// OSTREL_TEST_MAX_DOWNLOAD, when set, bounds the download instead of the
// build's UPDATE_MAX_SIZE.
// The copy it starts gets these through the environment, as it gets no arguments.
#include "base/Errors.h"
#include "base/Executable.h"
#include "base/File.h"
#include "base/Files.h"
#include "net/Http.h"
#include "update/Paths.h"
#include "update/Updater.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

namespace {

using namespace ostrel;

class TNoWindow : public IUpdateView {
public:
  void OpenUpdateWindow() override { Open = true; }
  void DownloadBegins(std::int64_t) override {}
  void DownloadProgress(std::int64_t) override {}
  void CloseUpdateWindow() override { Open = false; }
  bool Open = false;
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

} // namespace

int main() {
  const std::string exe = RunningExecutable();
  const std::string self = std::to_string(std::hash<std::string>{}(ReadFile(exe)));
  const std::string pauseAt = Env("OSTREL_TEST_PAUSE_AT");

  THttpClient http;
  TUpdaterOptions options;
  if (const std::string max = Env("OSTREL_TEST_MAX_DOWNLOAD"); !max.empty()) options.MaxDownload = std::stoull(max);
  TUpdater updater(http, Env("OSTREL_TEST_CONTENT_BASE"), exe, options);
  TNoWindow window;
  updater.OnStep = [&](TUpdateStep step) {
    if (pauseAt != std::to_string(static_cast<int>(step))) return;
    std::fputs("paused\n", stdout);
    std::fflush(stdout);
    for (int c; (c = std::getchar()) != EOF && c != '\n';) {
    }
  };

  std::string outcome;
  try {
    updater.DeleteLeftover();
    updater.FetchVersionFile();
    switch (updater.UpdateIfDue(window)) {
    case TUpdateResult::Current: outcome = "current"; break;
    case TUpdateResult::Refused:
      outcome = "refused " + updater.RefusalReason();
      if (!updater.RefusedDownload().empty()) outcome += " from " + updater.RefusedDownload();
      break;
    case TUpdateResult::Started: outcome = "started"; break;
    }
  } catch (const std::exception& e) {
    outcome = std::string(updater.Replaced() ? "replaced, error " : "error ") + e.what();
    // The request it names in the error box and the log.
    if (const auto* error = dynamic_cast<const EOstrelError*>(&e); error && !error->Address().empty())
      outcome += " (GET " + error->Address() + ")";
  }
  const std::string line = self + "|" + outcome + "|" + (window.Open ? "1" : "0") + "\n";
  std::error_code error;
  TFile record = TFile::OpenAppend(Env("OSTREL_TEST_RECORD"), error);
  return error || record.Write(line.data(), line.size()) || record.Close() ? 1 : 0;
}
