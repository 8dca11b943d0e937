#include "browse/PictureCache.h"

#include "base/File.h"
#include "base/Path.h"
#include "tests/support/SpecialFiles.h"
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
  // A file that can't be read: reported once while it stays as it is.
  std::filesystem::create_directory(FDir / "folder.jpg");
  Rewrite("real.jpg", "picture");
  const bool links = test::SystemMakesLinks();
  if (links) ASSERT_TRUE(test::MakeSymbolicLink(FDir / "real.jpg", FDir / "link.jpg"));
  for (const char* name : {"folder.jpg", "link.jpg"}) {
    if (!links && name == std::string("link.jpg")) continue;
    for (int paint = 0; paint < 3; ++paint) EXPECT_EQ(Get(name), "(none)");
    EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{"Cannot open file \"" + (FDir / name) + "\". Not a regular file"});
  }
  EXPECT_TRUE(std::filesystem::exists(FDir / "folder.jpg"));
  if (links) EXPECT_TRUE(FileStatus(FDir / "link.jpg").Exists && !FileStatus(FDir / "link.jpg").Regular);

  // A good picture that is deleted later is a failure too, once.
  EXPECT_EQ(Get("real.jpg"), "picture");
  std::filesystem::remove(FDir / "real.jpg");
  EXPECT_EQ(Get("real.jpg"), "(none)");
  EXPECT_EQ(Get("real.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{"Cannot open file \"" + (FDir / "real.jpg") + "\". " + test::MissingFileCause()});
  // Back as a picture: drawn.
  Rewrite("real.jpg", "mended");
  EXPECT_EQ(Get("real.jpg"), "mended");
  EXPECT_TRUE(FCache.TakeFailures().empty());

  // One that was never there (start-up stopped before it) goes unreported
  // until it turns up.
  EXPECT_EQ(Get("never.jpg"), "(none)");
  EXPECT_TRUE(FCache.TakeFailures().empty());
  Rewrite("never.jpg", "late");
  EXPECT_EQ(Get("never.jpg"), "late");
}

TEST_F(PictureCacheTest, AFileThatIsNoPictureIsRemovedAndReportedOnce) {
  const std::string broken = FDir / "broken.jpg";
  const std::string removed = "not a picture: " + broken + ". It will be fetched again at the next start.";
  Rewrite("broken.jpg", "bad bytes");
  for (int paint = 0; paint < 3; ++paint) EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_FALSE(std::filesystem::exists(broken)); // the next start fetches it again
  EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{removed});
  EXPECT_EQ(FDecodes, 1);

  // Broken again: removed and reported again, once.
  Rewrite("broken.jpg", "bad, and longer");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(Get("broken.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{removed});
  // Mended: drawn.
  Rewrite("broken.jpg", "mended");
  EXPECT_EQ(Get("broken.jpg"), "mended");
  EXPECT_TRUE(FCache.TakeFailures().empty());
}

TEST_F(PictureCacheTest, OnlyTheFileThatWasReadIsRemoved) {
  TTempDir outside;
  const std::string target = outside / "target.jpg";
  // A link is never read, so never removed, nor is what it points to.
  WriteTextFile(target, "bad, but not ours");
  if (test::SystemMakesLinks()) {
    ASSERT_TRUE(test::MakeSymbolicLink(target, FDir / "linked.jpg"));
    EXPECT_EQ(Get("linked.jpg"), "(none)");
    EXPECT_EQ(FCache.TakeFailures(), std::vector<std::string>{"Cannot open file \"" + (FDir / "linked.jpg") + "\". Not a regular file"});
    EXPECT_TRUE(FileStatus(FDir / "linked.jpg").Exists && !FileStatus(FDir / "linked.jpg").Regular);
    EXPECT_TRUE(std::filesystem::exists(FileSystemPath(target)));
  }

  // Read, then replaced before it could go: the new file stays.
  const std::string replaced = FDir / "replaced.jpg";
  TPictureCache<std::string> racing([&](const std::string& bytes, const std::string& path) -> std::string {
    std::filesystem::remove(path);
    WriteTextFile(path, "a new file");
    throw std::runtime_error("not a picture: " + bytes);
  });
  WriteTextFile(replaced, "bad");
  EXPECT_EQ(racing.Get(replaced), nullptr);
  EXPECT_EQ(racing.TakeFailures(), std::vector<std::string>{"not a picture: bad"});
  EXPECT_EQ(test::ReadTextFile(replaced), "a new file");
}

TEST_F(PictureCacheTest, WatchedAFileIsLookedAtAgainOnlyWhenTheWatcherSaysSo) {
  FCache.SetWatched(true);
  Rewrite("a.jpg", "picture a");
  EXPECT_EQ(Get("a.jpg"), "picture a");
  // Changed, but nobody said so yet: the picture held is drawn.
  Rewrite("a.jpg", "picture A");
  EXPECT_EQ(Get("a.jpg"), "picture a");
  FCache.Changed(FDir / "a.jpg");
  EXPECT_EQ(Get("a.jpg"), "picture A");
  EXPECT_EQ(FDecodes, 2);
  // A change the watcher reports that leaves the status as it was reads nothing.
  FCache.Changed(FDir / "a.jpg");
  EXPECT_EQ(Get("a.jpg"), "picture A");
  EXPECT_EQ(FDecodes, 2);

  // Gone: reported once the watcher said so; a lost track looks at everything.
  std::filesystem::remove(FDir / "a.jpg");
  EXPECT_EQ(Get("a.jpg"), "picture A");
  FCache.ChangedAll();
  EXPECT_EQ(Get("a.jpg"), "(none)");
  EXPECT_EQ(Get("a.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures().size(), 1u);

  // The file it removed itself comes back as no news.
  Rewrite("b.jpg", "bad");
  EXPECT_EQ(Get("b.jpg"), "(none)");
  FCache.Changed(FDir / "b.jpg");
  EXPECT_EQ(Get("b.jpg"), "(none)");
  EXPECT_EQ(FCache.TakeFailures().size(), 1u);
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
