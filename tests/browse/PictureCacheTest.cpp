#include "browse/PictureCache.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace ostrel {
namespace {

using test::TTempDir;
using test::WriteTextFile;

// Stands in for the picture decoder, which lives with the windows: a
// "picture" is its file's bytes, and bytes starting with "bad" aren't one.
class PictureCacheTest : public testing::Test {
protected:
  TPictureCache<std::string> FCache{[this](const std::string& bytes, const std::string& path) {
    ++FDecodes;
    if (bytes.rfind("bad", 0) == 0) throw std::runtime_error("not a picture: " + path);
    return bytes;
  }};
  int FDecodes = 0;
  TTempDir FDir;

  std::string Get(const std::string& name) {
    const std::string* picture = FCache.Get(FDir / name);
    return picture ? *picture : "(none)";
  }
  // Rewrites a file so that its status surely differs.
  void Rewrite(const std::string& name, const std::string& bytes) {
    WriteTextFile(FDir / name, bytes);
    static long second = 1'000'000;
    std::filesystem::last_write_time(FDir / name, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(++second))));
  }
};

TEST_F(PictureCacheTest, DecodesOnceUntilTheFileChanges) {
  Rewrite("a.jpg", "picture a");
  Rewrite("b.jpg", "picture b");
  for (int paint = 0; paint < 3; ++paint) {
    EXPECT_EQ(Get("a.jpg"), "picture a");
    EXPECT_EQ(Get("b.jpg"), "picture b");
  }
  EXPECT_EQ(FDecodes, 2);

  Rewrite("a.jpg", "picture A, renewed");
  EXPECT_EQ(Get("a.jpg"), "picture A, renewed");
  EXPECT_EQ(Get("b.jpg"), "picture b");
  EXPECT_EQ(FDecodes, 3);
  EXPECT_TRUE(FCache.TakeFailures().empty());
}

TEST_F(PictureCacheTest, AFailureIsReportedOncePerFileState) {
  Rewrite("broken.jpg", "bad bytes");
  for (int paint = 0; paint < 3; ++paint) EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{"not a picture: " + (FDir / "broken.jpg")});
  EXPECT_EQ(FDecodes, 1);

  Rewrite("broken.jpg", "bad, and longer");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures().size(), 1u);

  // Deleted: reported once more, then quiet; back as a picture: drawn.
  std::filesystem::remove(FDir / "broken.jpg");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{"Cannot open file \"" + (FDir / "broken.jpg") +
                                                            "\". No such file or directory"});
  Rewrite("broken.jpg", "mended");
  EXPECT_EQ(Get("broken.jpg"), "mended");
  EXPECT_TRUE(FCache.TakeFailures().empty());

  // A good picture that is deleted later is a failure too.
  std::filesystem::remove(FDir / "broken.jpg");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures().size(), 1u);

  // One that was never there (start-up stopped before it) goes unreported
  // until it turns up.
  EXPECT_EQ(Get("never.jpg"), "(none)");
  EXPECT_TRUE(FCache.TakeFailures().empty());
  Rewrite("never.jpg", "late");
  EXPECT_EQ(Get("never.jpg"), "late");
}

TEST_F(PictureCacheTest, HoldsAtMostItsCapacityAndDropsTheLeastRecentlyDrawn) {
  TPictureCache<std::string> cache([this](const std::string& bytes, const std::string&) {
    ++FDecodes;
    return bytes;
  }, 2);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Rewrite(name, name);
  cache.Get(FDir / "a.jpg");
  cache.Get(FDir / "b.jpg");
  cache.Get(FDir / "a.jpg"); // a is now the more recent one
  cache.Get(FDir / "c.jpg"); // drops b
  EXPECT_EQ(FDecodes, 3);
  EXPECT_EQ(*cache.Get(FDir / "a.jpg"), "a.jpg");
  EXPECT_EQ(FDecodes, 3);
  EXPECT_EQ(*cache.Get(FDir / "b.jpg"), "b.jpg");
  EXPECT_EQ(FDecodes, 4);
}

} // namespace
} // namespace ostrel
