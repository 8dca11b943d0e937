#include "base/Parallel.h"

#include "base/Process.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ostrel {

namespace {

// More threads add little to work that streams through memory, and the
// machine has other things to do at the same moment.
constexpr unsigned MaxThreads = 4;

} // namespace

void ForEachPiece(std::size_t count, std::size_t piece, const std::function<void(std::size_t begin, std::size_t end)>& work) {
  piece = std::max<std::size_t>(piece, 1);
  const std::size_t pieces = (count + piece - 1) / piece;
  if (pieces <= 1) {
    if (count > 0) work(0, count);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto run = [&] {
    for (std::size_t k; !failed && (k = next++) < pieces;) {
      try {
        work(k * piece, std::min(count, (k + 1) * piece));
      } catch (...) {
        const std::lock_guard lock(failureLock);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  // The processors this process may use: threads beyond them only wait for a turn.
  const std::size_t threads = std::min<std::size_t>({pieces, UsableProcessors(), MaxThreads});
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the work.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

} // namespace ostrel
