// A body handed to a sink as it arrives, against a real nginx on loopback.
#include "net/Http.h"

#include "tests/support/Nginx.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace ostrel {
namespace {

// Checks the sink's pieces against the file, and the transfer events against the pieces.
TEST(HttpClientSink, TheBodyArrivesInPiecesWithTheTransferEvents) {
  test::TNginx nginx;
  std::string binary(5 << 20, '\0');
  // A fixed seed gives the same bytes on each run, and random bytes show up a piece that is lost,
  // repeated or out of order.
  std::mt19937 random(11);
  for (char& c : binary) c = static_cast<char>(random());
  nginx.Put("_flashers_/big.bin", binary);

  THttpClient client;
  std::vector<std::int64_t> begins, progress;
  int ends = 0;
  // The three handlers are, in order, the begin with the expected length, the progress and the
  // end.
  client.Events = {[&](std::int64_t expected) { begins.push_back(expected); },
                   [&](std::int64_t received) { progress.push_back(received); }, [&] { ++ends; }};
  std::string received;
  size_t pieces = 0, largest = 0;
  client.Get(nginx.Address("/_flashers_/big.bin"), [&](const char* data, size_t size) {
    received.append(data, size);
    ++pieces;
    largest = std::max(largest, size);
  });
  // A plain comparison keeps 5 MiB of binary out of a failure message.
  EXPECT_TRUE(received == binary);
  EXPECT_GT(pieces, 1u);
  // With at most 64 KiB a piece, 5 MiB takes at least 80 calls.
  EXPECT_LE(largest, 64u * 1024) << "a piece is one read, never the whole body";
  EXPECT_EQ(begins, std::vector<std::int64_t>{static_cast<std::int64_t>(binary.size())});
  // There is one progress event per piece, and each carries the total so far rather than the
  // piece's size, so the last one equals the file's length.
  ASSERT_EQ(progress.size(), pieces);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), static_cast<std::int64_t>(binary.size()));
  EXPECT_EQ(ends, 1);

  // A failing status hands nothing to the sink.
  bool called = false;
  EXPECT_THROW(client.Get(nginx.Address("/_flashers_/missing"), [&](const char*, size_t) { called = true; }),
               EHttpStatusError);
  EXPECT_FALSE(called);
}

TEST(HttpClientSink, ASinkErrorEndsTheRequestAndTheConnection) {
  test::TNginx nginx;
  nginx.Put("_flashers_/big.bin", std::string(4 << 20, 'b'));
  nginx.Put("_flashers_/small.txt", "small");

  THttpClient client;
  int ends = 0;
  client.Events.WorkEnd = [&] { ++ends; };
  try {
    // The sink throws on its first piece, with most of the 4 MiB still to come.
    client.Get(nginx.Address("/_flashers_/big.bin"),
               [](const char*, size_t) { throw std::runtime_error("No space left on device"); });
    // Without this line a `Get` that returned normally would let the test pass.
    ADD_FAILURE() << "the sink's error was swallowed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No space left on device");
  }
  EXPECT_EQ(ends, 1) << "the transfer ends for the window too";
  // The rest of that body is still on the old connection: the next request opens a new one.
  EXPECT_EQ(client.GetText(nginx.Address("/_flashers_/small.txt")), "small");
  EXPECT_EQ(client.ConnectionCount(), 2);
}

} // namespace
} // namespace ostrel
