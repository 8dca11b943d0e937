#include "base/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace ostrel {
namespace {

TEST(Parallel, EveryItemOnceWhateverTheCountAgainstThePiece) {
  constexpr size_t Piece = 64;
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

} // namespace
} // namespace ostrel
