/*
 * Checks reading a cache file together with its status, on real files in a temporary folder. The
 * tests write a file, read it back and compare both the bytes and the status with a separate
 * status query. Paths that are missing or aren't regular files must raise an error with an exact
 * text, which a small helper turns into a string. The last test changes one file step by step,
 * each status being compared with an earlier one.
 */
#include "browse/CacheFile.h"

#include "base/Errors.h"
#include "base/Path.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace ostrel {
namespace {

using test::TTempDir;
using test::WriteTextFile;

// An empty result means the read succeeded, so it can't match an expected message. Exceptions
// other than EFileError pass through and fail the test.
std::string OpenError(const std::string& path) {
  try {
    ReadCacheFile(path);
  } catch (const EFileError& e) {
    return e.what();
  }
  return "";
}

TEST(CacheFileTest, ReadsARegularFileWithItsStatus) {
  TTempDir dir;
  WriteTextFile(dir / "a.jpg", "jpeg bytes");
  const TFileContent content = ReadCacheFile(dir / "a.jpg");
  EXPECT_EQ(content.Bytes, "jpeg bytes");
  EXPECT_EQ(content.Status, FileStatus(dir / "a.jpg"));
  EXPECT_TRUE(content.Status.Exists);
  // "jpeg bytes" is 4 + 1 + 5 = 10 characters.
  EXPECT_EQ(content.Status.Size, 10);

  WriteTextFile(dir / "empty.jpg", "");
  EXPECT_EQ(ReadCacheFile(dir / "empty.jpg").Bytes, "");
}

TEST(CacheFileTest, AnythingButARegularFileCantBeRead) {
  TTempDir dir;
  WriteTextFile(dir / "real.jpg", "jpeg");
  const bool links = test::SystemMakesLinks();
  if (links) ASSERT_TRUE(test::MakeSymbolicLink(dir / "real.jpg", dir / "link.jpg"));
  std::filesystem::create_directory(FileSystemPath(dir / "folder.jpg"));
  struct TCase {
    std::string Name, Cause;
  };
#ifdef _WIN32
  // Named pipes live outside the folders on Windows; a folder and a link are
  // what can stand there.
  std::vector<TCase> cases = {
      {"missing.jpg", test::MissingFileCause()},
      {"folder.jpg", "Not a regular file"},
  };
  if (links) cases.push_back({"link.jpg", "Not a regular file"});
#else
  ASSERT_TRUE(test::MakeNamedPipe(dir / "fifo.jpg"));
  // The pipe has no writer: opening it must not wait for one.
  const TCase cases[] = {
      {"missing.jpg", "No such file or directory"},
      {"link.jpg", "Not a regular file"},
      {"folder.jpg", "Not a regular file"},
      {"fifo.jpg", "Not a regular file"},
  };
#endif
  for (const auto& c : cases)
    EXPECT_EQ(OpenError(dir / c.Name), "Cannot open file \"" + (dir / c.Name) + "\". " + c.Cause) << c.Name;

  EXPECT_FALSE(FileStatus(dir / "missing.jpg").Exists);
  // The link's own status, not its target's.
  if (links) EXPECT_NE(FileStatus(dir / "link.jpg"), FileStatus(dir / "real.jpg"));
}

TEST(CacheFileTest, StatusTellsAChangedFileApart) {
  TTempDir dir;
  const std::string path = dir / "a.jpg";
  WriteTextFile(path, "one");
  const TFileStatus first = FileStatus(path);
  EXPECT_EQ(FileStatus(path), first);

  // Five bytes after three, so the size alone tells the two apart.
  WriteTextFile(path, "three"); // another size
  const TFileStatus grown = FileStatus(path);
  EXPECT_NE(grown, first);

  // Same size, another modification time.
  WriteTextFile(path, "fives");
  // Two writes in quick succession could get the same timestamp. Setting the time to 1,000,000
  // seconds after the epoch, in January 1970, makes it surely differ from that of the earlier
  // write.
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1'000'000))));
  EXPECT_NE(FileStatus(path), grown);

  std::filesystem::remove(path);
  // A vanished file gives the default status rather than an exception.
  EXPECT_EQ(FileStatus(path), TFileStatus{});
}

} // namespace
} // namespace ostrel
