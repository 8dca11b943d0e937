#include "play/SwfFetch.h"

#include <exception>
#include <thread>

namespace ostrel {

namespace {

// Ends the worker's request from inside the client's waits.
struct EOver : std::exception {};

} // namespace

std::shared_ptr<TSwfFetch> TSwfFetch::Start(std::string address, TDone done, TSwfLimits limits) {
  std::shared_ptr<TSwfFetch> fetch(new TSwfFetch(std::move(done)));
  const TClock::time_point deadline = TClock::now() + limits.Deadline;
  std::thread([fetch, address = std::move(address), limits, deadline] { Run(fetch, address, limits, deadline); }).detach();
  // The client looks at its hooks only between 64 KiB pieces and after
  // 100 ms without a byte: a server that sends a byte every few
  // milliseconds is cut off by a watch of its own.
  std::thread([fetch, deadline] { fetch->WatchDeadline(deadline); }).detach();
  return fetch;
}

void TSwfFetch::Cancel() {
  TDone dropped;
  {
    const std::lock_guard lock(FMutex);
    FOver = true;
    dropped = std::move(FDone);
  }
  FAnswered.notify_all();
}

void TSwfFetch::Answer(std::optional<std::string> body) {
  FOver = true;
  if (!FDone) return;
  const TDone done = std::move(FDone);
  FDone = nullptr;
  done(std::move(body));
}

void TSwfFetch::WatchDeadline(TClock::time_point deadline) {
  {
    std::unique_lock lock(FMutex);
    if (!FAnswered.wait_until(lock, deadline, [this] { return !FDone; })) Answer(std::nullopt);
  }
}

void TSwfFetch::Run(const std::shared_ptr<TSwfFetch>& self, const std::string& address, const TSwfLimits& limits,
                    TClock::time_point deadline) {
  std::optional<std::string> body;
  try {
    // Between the pieces of the body, and every WaitingInterval of a wait.
    const auto check = [&] {
      if (self->FOver || TClock::now() >= deadline) throw EOver();
    };
    THttpClient http;
    http.Timeouts() = limits.Timeouts;
    http.Waiting = check;
    std::string data;
    http.Get(
        address,
        [&](const char* bytes, size_t size) {
          check();
          data.append(bytes, size);
        },
        limits.MaxBody);
    check();
    body = std::move(data);
  } catch (...) {
    // Any failure is the page's (Ruffle shows it), never the program's.
  }
  {
    const std::lock_guard lock(self->FMutex);
    self->Answer(std::move(body));
  }
  self->FAnswered.notify_all();
}

} // namespace ostrel
