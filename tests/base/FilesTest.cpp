// The thumbnail cache's folder: the user's own, never a shared one.
#include "base/Files.h"

#include "base/Errors.h"
#include "base/Path.h"
#include "tests/support/Environment.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "base/Wide.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace ostrel {
namespace {

using test::TEnvironment;

#ifdef _WIN32
// The user's temporary folder, which GetTempPathW takes from TMP.
TEST(CacheFolder, InTheUsersTemporaryFolderMadePrivateWhenMissing) {
  test::TTempDir temp;
  TEnvironment env;
  env.Set("TMP", (temp / "deeper\\temp").c_str());
  const auto same = [](const std::string& a, const std::string& b) { return FileSystemPath(a) == FileSystemPath(b); };
  const std::string folder = CacheFolder();
  EXPECT_PRED2(same, folder, temp / "deeper/temp/OstrelGamePlayer/");
  EXPECT_EQ(folder.back(), '\\');
  if (test::SystemKeepsAccessLists()) EXPECT_TRUE(test::IsPrivate(temp / "deeper/temp/OstrelGamePlayer", 0700));

  // A folder that is there is taken as it is.
  env.Set("TMP", temp.Path().c_str());
  std::filesystem::create_directory(FileSystemPath(temp / "OstrelGamePlayer"));
  EXPECT_PRED2(same, CacheFolder(), temp / "OstrelGamePlayer/");
  if (test::SystemKeepsAccessLists()) EXPECT_FALSE(test::IsPrivate(temp / "OstrelGamePlayer", 0700));
}

TEST(CacheFolder, AFileInTheWayIsAnError) {
  test::TTempDir temp;
  TEnvironment env;
  env.Set("TMP", temp.Path().c_str());
  test::WriteTextFile(temp / "OstrelGamePlayer", "");
  try {
    CacheFolder();
    ADD_FAILURE() << "a file was taken for the cache folder";
  } catch (const EFileError& e) {
    const std::string what = e.what();
    EXPECT_TRUE(what.starts_with("Cannot create folder \"")) << what;
    EXPECT_TRUE(what.ends_with("OstrelGamePlayer\". " + SystemError(ERROR_DIRECTORY).message())) << what;
  }
}
#else
unsigned Mode(const std::string& path) {
  std::error_code ec;
  return static_cast<unsigned>(std::filesystem::status(path, ec).permissions() & std::filesystem::perms::mask);
}

TEST(CacheFolder, TheUsersOwnMadePrivateWhenMissing) {
  test::TTempDir home, xdg;
  TEnvironment env;
  env.Set("HOME", home.Path().c_str());
  env.Set("TMPDIR", "/tmp");

  env.Set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(CacheFolder(), home / ".cache/OstrelGamePlayer/");
  EXPECT_EQ(Mode(home / ".cache"), 0700u);
  EXPECT_EQ(Mode(home / ".cache/OstrelGamePlayer"), 0700u);

  env.Set("XDG_CACHE_HOME", (xdg / "deeper/cache").c_str());
  EXPECT_EQ(CacheFolder(), xdg / "deeper/cache/OstrelGamePlayer/");
  EXPECT_EQ(Mode(xdg / "deeper/cache/OstrelGamePlayer"), 0700u);

  // A relative XDG_CACHE_HOME is ignored.
  env.Set("XDG_CACHE_HOME", "relative");
  EXPECT_EQ(CacheFolder(), home / ".cache/OstrelGamePlayer/");

  // A folder that is there is taken as it is.
  std::filesystem::permissions(home / ".cache/OstrelGamePlayer", std::filesystem::perms(0750));
  EXPECT_EQ(CacheFolder(), home / ".cache/OstrelGamePlayer/");
  EXPECT_EQ(Mode(home / ".cache/OstrelGamePlayer"), 0750u);
}

TEST(CacheFolder, AFileInTheWayIsAnError) {
  test::TTempDir xdg;
  TEnvironment env;
  env.Set("XDG_CACHE_HOME", xdg.Path().c_str());
  test::WriteTextFile(xdg / "OstrelGamePlayer", "");
  try {
    CacheFolder();
    ADD_FAILURE() << "a file was taken for the cache folder";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create folder \"" + xdg / "OstrelGamePlayer" + "\". Not a directory");
  }
}
#endif

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(folder)))
    names.push_back(Utf8Path(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string Numbered(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "g%03d.jpg", i);
  return name;
}

TEST(FileBatch, FilesGoInPlaceInOrderUpToTheFirstThatCantAndNoTemporaryStays) {
  const int n = static_cast<int>(TFileBatch::Window) * 2 + 10; // past two windows
  struct TCase {
    const char* Name;
    int Blocked; // a folder stands at this file's path; -1 for none
  };
  for (const TCase c : {TCase{"all", -1}, TCase{"in the first window", 5}, TCase{"in the last, unfinished window", n - 3}}) {
    test::TTempDir dir;
    if (c.Blocked >= 0) std::filesystem::create_directory(dir / Numbered(c.Blocked));
    std::string error;
    TFileBatch batch;
    try {
      for (int i = 0; i < n; ++i) batch.Add(dir / Numbered(i), "picture " + std::to_string(i));
      batch.Commit();
    } catch (const EOstrelError& e) {
      error = e.what();
    }
    batch.Commit(); // nothing more after a failure
    const int placed = c.Blocked >= 0 ? c.Blocked : n;
    EXPECT_EQ(batch.Placed(), static_cast<size_t>(placed)) << c.Name;
    EXPECT_EQ(error, c.Blocked >= 0 ? "Cannot create file \"" + dir / Numbered(c.Blocked) + "\". " + test::FolderInTheWayCause() : "") << c.Name;
    std::vector<std::string> expected;
    for (int i = 0; i < placed; ++i) expected.push_back(Numbered(i));
    if (c.Blocked >= 0) expected.push_back(Numbered(c.Blocked)); // the folder
    EXPECT_EQ(Names(dir.Path()), expected) << c.Name;
    for (int i = 0; i < placed; ++i) EXPECT_EQ(test::ReadTextFile(dir / Numbered(i)), "picture " + std::to_string(i)) << c.Name;
  }
}

// Files of two file systems in turn: the disk's, where each file's bytes
// and one wait for the disk's cache are waited for, and on Linux a file
// system without a log (tmpfs), where each file is waited for whole.
TEST(FileBatch, FilesOfTwoFileSystemsInTurnAllGoInPlace) {
  test::TTempDir dir, other;
  std::string two = other.Path();
#ifdef __linux__
  std::string pattern = "/dev/shm/ostrel-test-XXXXXX";
  if (std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern.data())) two = pattern + "/";
#endif
  const std::string one = dir.Path();
  const int n = static_cast<int>(TFileBatch::Window) + 5;
  std::vector<std::string> inOne, inTwo;
  {
    TFileBatch batch;
    for (int i = 0; i < n; ++i) batch.Add((i % 2 ? two : one) + Numbered(i), "picture " + std::to_string(i));
    batch.Commit();
    EXPECT_EQ(batch.Placed(), static_cast<size_t>(n));
  }
  for (int i = 0; i < n; ++i) {
    (i % 2 ? inTwo : inOne).push_back(Numbered(i));
    EXPECT_EQ(test::ReadTextFile((i % 2 ? two : one) + Numbered(i)), "picture " + std::to_string(i));
  }
  EXPECT_EQ(Names(one), inOne);
  EXPECT_EQ(Names(two), inTwo);
  if (two != other.Path()) std::filesystem::remove_all(two);
}

TEST(FileBatch, ABatchThatEndsUncommittedLeavesOnlyWhatWasInPlace) {
  test::TTempDir dir;
  {
    TFileBatch batch;
    for (size_t i = 0; i < TFileBatch::Window + 3; ++i) batch.Add(dir / Numbered(static_cast<int>(i)), "p");
    EXPECT_EQ(batch.Placed(), TFileBatch::Window);
  }
  std::vector<std::string> expected;
  for (size_t i = 0; i < TFileBatch::Window; ++i) expected.push_back(Numbered(static_cast<int>(i)));
  EXPECT_EQ(Names(dir.Path()), expected);
}

} // namespace
} // namespace ostrel
