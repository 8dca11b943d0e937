#pragma once

#include "net/Http.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ostrel {

// A Flash game's file: the bound of every text the program fetches.
constexpr std::uint64_t MaxSwfBody = MaxTextBody;
// The whole file's time, however the server paces its bytes: enough for the
// largest file taken (64 MiB) at 2 Mbit/s. The window works on meanwhile;
// the deadline only ends the wait (Ruffle's loading screen, a thread, a
// connection) on a server that sends a byte now and then for ever, which
// neither the size bound nor the time-out for each next byte ends.
constexpr std::chrono::minutes SwfDeadline{5};

struct TSwfLimits {
  std::uint64_t MaxBody = MaxSwfBody;
  std::chrono::milliseconds Deadline = SwfDeadline;
  THttpTimeouts Timeouts; // for the connection, and for each next byte
};

// One game file fetched on a thread of its own, with a client and a
// connection of its own, so that the window's thread never waits for the
// content server. Its threads are detached and share only this object: they
// never keep the program from ending, and after Cancel they call nothing.
class TSwfFetch {
public:
  // The body, or nothing when the download failed (no connection, a status
  // that is no success, a time-out, over the size bound or the deadline).
  using TDone = std::function<void(std::optional<std::string> body)>;

  // `done` runs once, on one of the download's threads, unless Cancel came
  // first; at the deadline at the latest. It and what it holds may be let
  // go on any thread.
  static std::shared_ptr<TSwfFetch> Start(std::string address, TDone done, TSwfLimits limits = {});

  // The answer is not wanted any more: `done` is not called once Cancel has
  // returned.
  void Cancel();

private:
  using TClock = std::chrono::steady_clock;
  explicit TSwfFetch(TDone done) : FDone(std::move(done)) {}
  static void Run(const std::shared_ptr<TSwfFetch>& self, const std::string& address, const TSwfLimits& limits,
                  TClock::time_point deadline);
  void WatchDeadline(TClock::time_point deadline);
  // Calls `done` unless it was called or cancelled; under FMutex.
  void Answer(std::optional<std::string> body);

  std::mutex FMutex; // between `done`, the deadline and Cancel
  std::condition_variable FAnswered;
  TDone FDone;       // empty once answered or cancelled
  std::atomic<bool> FOver{false}; // answered or cancelled: the download may stop
};

} // namespace ostrel
