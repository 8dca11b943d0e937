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
#else
#include <sys/wait.h>
#include <unistd.h>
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

// Where the notes of batches for `dir` lie: beside it.
std::string NotesOf(const test::TTempDir& dir) {
  std::string path = dir.Path();
  path.pop_back();
  return path + ".unsettled";
}

std::vector<std::string> NumberedNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(Numbered(i));
  return names;
}

// A batch for names noted beside their folder puts each file in place as it
// is added, up to the first that can't be, and drops its note once settled;
// where no note can be made it works as a batch without names.
TEST(FileBatch, ANotedBatchPutsEachFileInPlaceAtOnceAndDropsItsNoteOnceSettled) {
  const int n = static_cast<int>(TFileBatch::Window) + 10; // settled in two windows
  struct TCase {
    const char* Name;
    int Blocked = -1; // a folder stands at this file's path
    int Taken = -1;   // another file has this one's name: it is replaced
    bool NoRoomForTheNote = false;
  };
  const TCase cases[] = {{"all"}, {"a folder in the way", 5}, {"a name taken", -1, 3}, {"no room for the note", -1, -1, true}};
  for (const TCase& c : cases) {
    test::TTempDir dir;
    if (c.Blocked >= 0) std::filesystem::create_directory(dir / Numbered(c.Blocked));
    if (c.Taken >= 0) test::WriteTextFile(dir / Numbered(c.Taken), "another start's");
    if (c.NoRoomForTheNote) test::WriteTextFile(NotesOf(dir), "in the way");
    std::string error;
    auto batch = std::make_unique<TFileBatch>(dir.Path(), NumberedNames(n));
#ifdef _WIN32
    EXPECT_FALSE(batch->Noted()) << c.Name; // no file there is without a name
#else
    EXPECT_EQ(batch->Noted(), !c.NoRoomForTheNote) << c.Name;
#endif
    if (batch->Noted()) {
      EXPECT_EQ(Names(NotesOf(dir)).size(), 1u) << c.Name;
    }
    for (int i = 0; i < 3 && batch->Prepare(); ++i) {
    } // a few files made ahead, as while the pictures are on their way
    try {
      for (int i = 0; i < n; ++i) {
        batch->Add(dir / Numbered(i), "picture " + std::to_string(i));
        if (batch->Noted()) {
          EXPECT_EQ(batch->Placed(), i + 1u) << c.Name;
        }
      }
      batch->Commit();
    } catch (const EOstrelError& e) {
      error = e.what();
    }
    const int placed = c.Blocked >= 0 ? c.Blocked : n;
    EXPECT_EQ(batch->Placed(), static_cast<size_t>(placed)) << c.Name;
    EXPECT_EQ(error, c.Blocked >= 0 ? "Cannot create file \"" + dir / Numbered(c.Blocked) + "\". " + test::FolderInTheWayCause() : "") << c.Name;
    std::vector<std::string> expected = NumberedNames(placed);
    if (c.Blocked >= 0) expected.push_back(Numbered(c.Blocked)); // the folder
    EXPECT_EQ(Names(dir.Path()), expected) << c.Name; // no temporary either
    for (int i = 0; i < placed; ++i) EXPECT_EQ(test::ReadTextFile(dir / Numbered(i)), "picture " + std::to_string(i)) << c.Name;
    batch.reset(); // settles
    EXPECT_EQ(std::filesystem::exists(NotesOf(dir)), c.NoRoomForTheNote) << c.Name;
    std::filesystem::remove(NotesOf(dir));
  }
}

#ifndef _WIN32
// A batch whose process ended before its files were on the disk (killed, or
// the system went down) left its note: the next start removes the files it
// names that are there, and leaves those of a batch still running alone.
TEST(FileBatch, TheFilesOfABatchThatEndedUnsettledAreRemovedThoseOfARunningOneKept) {
  test::TTempDir dir;
  test::WriteTextFile(dir / "kept.jpg", "no batch's");
  const pid_t child = ::fork();
  if (child == 0) {
    TFileBatch batch(dir.Path(), {"a.jpg", "b.jpg", "never written.jpg"});
    if (!batch.Noted()) ::_exit(2);
    batch.Add(dir / "a.jpg", "a");
    batch.Add(dir / "b.jpg", "b");
    ::_exit(0); // ends as a killed process does: nothing settled
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
  TFileBatch running(dir.Path(), {"c.jpg"});
  ASSERT_TRUE(running.Noted());
  running.Add(dir / "c.jpg", "c");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "kept.jpg"}));
  EXPECT_EQ(Names(NotesOf(dir)).size(), 2u);

  RemoveUnsettledFiles(dir.Path());
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"c.jpg", "kept.jpg"}));
  EXPECT_EQ(Names(NotesOf(dir)).size(), 1u); // the running batch's
  running.Settle();
  EXPECT_FALSE(std::filesystem::exists(NotesOf(dir)));
  RemoveUnsettledFiles(dir.Path()); // nothing left to remove
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"c.jpg", "kept.jpg"}));
}
#endif

} // namespace
} // namespace ostrel
