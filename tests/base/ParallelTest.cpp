/*
 * Runs ForEachPiece with callbacks that record what reaches them, and compares the record with the
 * range asked for. Coverage is counted per item, a failure is followed from the throwing piece to
 * the caller, and the threads used are collected while the calling thread is held to one
 * processor. The callbacks may run at the same time, so what they share is atomic or under a
 * mutex.
 */
#include "base/Parallel.h"

#include "base/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#endif

namespace ostrel {
namespace {

TEST(Parallel, EveryItemOnceWhateverTheCountAgainstThePiece) {
  constexpr size_t Piece = 64;
  // The last count is 2373: 37 full pieces and 5 items over.
  for (const size_t count : {size_t(0), size_t(1), Piece - 1, Piece, Piece + 1, 37 * Piece + 5}) {
    std::vector<std::atomic<int>> seen(count);
    ForEachPiece(count, Piece, [&](size_t begin, size_t end) {
      EXPECT_LT(begin, end) << count;
      EXPECT_LE(end - begin, Piece) << count;
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << "item " << i << " of " << count;
  }
}

TEST(Parallel, AFailureIsRaisedOnlyOnceNoPieceRunsAnyMore) {
  std::atomic<int> running{0};
  std::atomic<bool> ranAfterReturn{false};
  std::atomic<bool> returned{false};
  try {
    ForEachPiece(500, 1, [&](size_t begin, size_t) {
      ++running;
      if (returned) ranAfterReturn = true;
      const bool fail = begin == 7;
      // Counted down before the throw, or the failing piece itself would leave the count at 1.
      --running;
      if (fail) throw std::runtime_error("piece 7");
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    returned = true;
    EXPECT_STREQ(e.what(), "piece 7");
    EXPECT_EQ(running, 0);
  }
  EXPECT_FALSE(ranAfterReturn);
}

TEST(Parallel, UsesNoMoreThreadsThanTheProcessHasProcessors) {
  const unsigned usable = UsableProcessors();
  EXPECT_GE(usable, 1u);
  // Zero means the library can't tell, so there is no bound to compare with.
  if (std::thread::hardware_concurrency() != 0) {
    EXPECT_LE(usable, std::thread::hardware_concurrency());
  }
#ifndef _WIN32
  // On Linux the affinity is the calling thread's, which a new thread inherits.
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  std::mutex lock;
  std::set<std::thread::id> threads;
  // Pieces that wait: a helper thread, had there been one, gets some.
  ForEachPiece(20, 1, [&](size_t, size_t) {
    {
      const std::lock_guard guard(lock);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const unsigned pinned = UsableProcessors();
  // Restored ahead of the checks, since later tests on this thread would otherwise stay on one
  // processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
#endif
}

} // namespace
} // namespace ostrel
