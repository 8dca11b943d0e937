// The running program's file replaced by the next one, as each system allows.
#include "base/ProgramFile.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#ifdef _WIN32
#include "base/Executable.h"
#include "base/Wide.h"
#endif

namespace ostrel {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

class ProgramFileTest : public testing::Test {
protected:
  std::string Content(const std::string& path) const { return FileExists(path) ? ReadTextFile(path) : "<missing>"; }

  test::TTempDir FDir;
  const std::string FExe = FDir / "OstrelGamePlayer.exe", FOld = FDir / "OstrelGamePlayer.old",
                    FNew = FDir / "OstrelGamePlayer.new";
};

TEST_F(ProgramFileTest, TheNextTakesThePlaceAndTheRunningOneIsKept) {
  WriteTextFile(FExe, "running");
  WriteTextFile(FNew, "next");
  WriteTextFile(FOld, "a leftover");
  int kept = 0;
  PutNextProgramInPlace(FExe, FOld, FNew, [&] {
    ++kept;
    EXPECT_EQ(Content(FOld), "running");
#ifdef _WIN32
    EXPECT_EQ(Content(FExe), "<missing>") << "moved aside: a running program's file can't be replaced";
#else
    EXPECT_EQ(Content(FExe), "running") << "the path never lacks a program";
#endif
    EXPECT_EQ(Content(FNew), "next");
  });
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(Content(FExe), "next");
  EXPECT_EQ(Content(FOld), "running");
  EXPECT_EQ(Content(FNew), "<missing>");
}

TEST_F(ProgramFileTest, ANextThatCantTakeThePlacePutsTheRunningOneBack) {
  WriteTextFile(FExe, "running");
  try {
    PutNextProgramInPlace(FExe, FOld, FNew, [] {});
    ADD_FAILURE() << "a missing next program was put in place";
  } catch (const EFileError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Cannot rename file \"" + FNew + "\" to \"" + FExe + "\". ")) << e.what();
  }
  EXPECT_EQ(Content(FExe), "running");
  EXPECT_EQ(Content(FOld), "<missing>");
}

#ifdef _WIN32
// A copy of this test program, started and held before its first
// instruction: its file is a running image.
class TRunningCopy {
public:
  explicit TRunningCopy(const std::string& path) {
    ::CopyFileW(SystemPath(RunningExecutable()).c_str(), SystemPath(path).c_str(), FALSE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + SystemPath(path) + L"\"";
    Started = ::CreateProcessW(SystemPath(path).c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &FProcess);
  }
  ~TRunningCopy() {
    if (!Started) return;
    ::TerminateProcess(FProcess.hProcess, 0);
    ::WaitForSingleObject(FProcess.hProcess, INFINITE);
    ::CloseHandle(FProcess.hThread);
    ::CloseHandle(FProcess.hProcess);
  }
  bool Started = false;

private:
  PROCESS_INFORMATION FProcess{};
};

// Another process's view of a file: open, and its deletion (a rename too) not shared.
HANDLE Hold(const std::string& path) {
  return ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A copy of this test program runs from the executable's path while
// another process holds the next program (the test lets go of it after
// `hold`, for good when it is zero), and the replacement runs on a thread
// of its own. What the run left: the error text (empty on success), the
// running program's bytes, and whether the executable's path went missing
// while the next one was held.
struct THeldRun {
  std::string Error, Before;
  bool ExeMissingWhileHeld = false;
};
THeldRun ReplaceWhileHeld(const std::string& exe, const std::string& old, const std::string& next,
                          std::chrono::milliseconds hold) {
  THeldRun run;
  TRunningCopy running(exe);
  run.Before = ReadTextFile(exe);
  WriteTextFile(next, "next");
  const HANDLE scanner = Hold(next);
  if (!running.Started || scanner == INVALID_HANDLE_VALUE) {
    run.Error = "not set up";
    return run;
  }
  std::atomic<bool> done = false;
  std::thread update([&] {
    try {
      PutNextProgramInPlace(exe, old, next, [] {});
    } catch (const EFileError& e) {
      run.Error = e.what();
    }
    done = true;
  });
  // The scanner's hold is the scenario itself: a fixed span.
  const auto until = std::chrono::steady_clock::now() + hold;
  while (!done && (hold.count() == 0 || std::chrono::steady_clock::now() < until))
    if (!FileExists(exe)) run.ExeMissingWhileHeld = true;
  ::CloseHandle(scanner);
  update.join();
  return run;
}

TEST_F(ProgramFileTest, ARunningProgramIsReplacedOnceAScannerLetsGoOfTheNextOne) {
  const THeldRun run = ReplaceWhileHeld(FExe, FOld, FNew, std::chrono::milliseconds(500));
  EXPECT_EQ(run.Error, "");
  EXPECT_FALSE(run.ExeMissingWhileHeld) << "the running program moved aside before the next one could follow";
  EXPECT_EQ(Content(FExe), "next");
  EXPECT_TRUE(ReadTextFile(FOld) == run.Before) << "the running program kept as the previous one";
  EXPECT_EQ(Content(FNew), "<missing>");
  // The next start removes it, once its instance has ended.
}

TEST_F(ProgramFileTest, ANextHeldForGoodFailsWithTheRunningProgramInPlace) {
  const THeldRun run = ReplaceWhileHeld(FExe, FOld, FNew, std::chrono::milliseconds(0));
  EXPECT_EQ(run.Error, "Cannot rename file \"" + FNew + "\" to \"" + FExe + "\". " +
                           SystemError(ERROR_SHARING_VIOLATION).message());
  EXPECT_FALSE(run.ExeMissingWhileHeld) << "the path named no program while the next one was held";
  EXPECT_TRUE(ReadTextFile(FExe) == run.Before);
  EXPECT_EQ(Content(FOld), "<missing>");
  EXPECT_EQ(Content(FNew), "next");
}
#endif

} // namespace
} // namespace ostrel
