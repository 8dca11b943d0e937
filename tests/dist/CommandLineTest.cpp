// Both executables' command lines, run as processes: what goes to standard
// output and standard error, and the exit status.
#include "tests/support/Command.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// `command` runs without a display: --version must not need one.
test::TCommandRun RunWithoutDisplay(const std::string& command, const test::TTempDir& dir) {
  // env drops both variables for this command alone and leaves the test's own environment as it
  // is. Since env also accepts assignments before the program, a command may start with
  // DISPLAY=:999 and so get a display back.
  return test::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + command, dir);
}

// Asked for, as by --help, this text goes to standard output with status 0. After a wrong command
// line the same text goes to standard error with status 2.
const std::string Usage = "usage: ostrel fetch [-o FILE] URL...\n"
                          "       ostrel catalog [--base URL] FILE|URL\n"
                          "       ostrel check [--signer EXE] [--partner HOST] CONTENT_BASE\n"
                          "       ostrel --help | --version\n"
                          "       ostrel keygen KEYFILE\n"
                          "       ostrel sign KEYFILE EXE [--sequence N]\n"
                          "       ostrel verify EXE [--signer OTHER_EXE]\n";

// The host is a macro holding a string literal, joined to its neighbours at compile time, so the
// expected text follows the build's setting.
const std::string PlayerHelp = "usage: OstrelGamePlayer [--help | --version]\n"
                               "Plays the games of http://" OSTREL_CONTENT_HOST "/_flashers_/; see OstrelGamePlayer(6).\n";

// An X display number that no server has taken on this machine.
int UnusedDisplay() {
  // Counts down from 999 until a number has neither a socket nor a lock file: with X999 and X998
  // present the result is 997. Either file alone rules a number out. Nothing reserves the number,
  // so it is free only at the time of the look.
  int n = 999;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) --n;
  return n;
}

// Each row is run as a process of its own and compared whole, both outputs and the status. The
// rows keep three statuses apart: 0 for success, 1 for a request, file or display that failed, 2
// for a command line that was not understood.
TEST(CommandLine, StatusAndOutputs) {
  test::TNginx nginx;
  test::TTempDir dir;
  // The one file put on the server. The rows that ask for nope.txt and info.txt rely on those
  // being absent to get their 404.
  nginx.Put("a.txt", "alpha\n");
  const std::string tool = OSTREL_TOOL;
  // A port where nothing listens, so the connection is refused at once; 111 in the expected line
  // is Linux's number for that error.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/x.txt";
  const struct {
    std::string Command;
    int Status;
    // Both are compared in full, so a row with "" also checks that nothing was written there. A
    // fetch that fails on its second address still has "alpha" in Out, because the first was
    // already written.
    std::string Out, Err;
  } cases[] = {
      {tool + " --help", 0, Usage, ""},
      {tool + " -h", 0, Usage, ""},
      {tool + " help", 0, Usage, ""},
      {tool + " --version", 0, "ostrel (OstrelGamePlayer) " OSTREL_VERSION "\n", ""},
      {tool, 2, "", Usage},
      {tool + " fetsh " + nginx.Address("/a.txt"), 2, "", Usage},
      {tool + " --helpme", 2, "", Usage},
      {tool + " fetch", 2, "", Usage},
      {tool + " fetch -o", 2, "", Usage},
      {tool + " fetch --output x " + nginx.Address("/a.txt"), 2, "", Usage},
      {tool + " catalog", 2, "", Usage},
      {tool + " catalog --base", 2, "", Usage},
      {tool + " catalog -x info.txt", 2, "", Usage},
      {tool + " catalog a.txt b.txt", 2, "", Usage},
      // Errors name what they concern.
      {tool + " fetch " + nginx.Address("/a.txt") + " " + nginx.Address("/nope.txt"), 1, "alpha\n",
       "ostrel: GET " + nginx.Address("/nope.txt") + ": HTTP/1.1 404 Not Found\n"},
      {tool + " fetch " + closed, 1, "", "ostrel: GET " + closed + ": Socket Error # 111 Connection refused.\n"},
      {tool + " catalog " + nginx.Address("/info.txt"), 1, "", "ostrel: GET " + nginx.Address("/info.txt") + ": HTTP/1.1 404 Not Found\n"},
      {tool + " catalog " + dir / "missing.txt", 1, "",
       "ostrel: Cannot open file \"" + dir / "missing.txt" + "\". No such file or directory\n"},
      {tool + " fetch -o " + dir / "no/out" + " " + nginx.Address("/a.txt"), 1, "",
       "ostrel: " + dir / "no/out" + ": No such file or directory\n"},
      // The player answers --version without a display, wherever it stands.
      {std::string(OSTREL_PLAYER) + " --version", 0, "OstrelGamePlayer " OSTREL_VERSION "\n", ""},
      {std::string(OSTREL_PLAYER) + " -x --version", 0, "OstrelGamePlayer " OSTREL_VERSION "\n", ""},
      {std::string(OSTREL_PLAYER) + " --help", 0, PlayerHelp, ""},
      {std::string(OSTREL_PLAYER) + " -h --version", 0, PlayerHelp, ""},
      // Without a display the player fails in one line of its own log.
      {std::string(OSTREL_PLAYER), 1, "",
       "OstrelGamePlayer: Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {"DISPLAY=:" + std::to_string(UnusedDisplay()) + " " + OSTREL_PLAYER + " -x", 1, "",
       "OstrelGamePlayer: Cannot open the display \":" + std::to_string(UnusedDisplay()) + "\"\n"},
  };
  for (const auto& c : cases) {
    const test::TCommandRun run = RunWithoutDisplay(c.Command, dir);
    // EXPECT rather than ASSERT, so one failing row does not hide the rest; the command in the
    // message tells which row it was.
    EXPECT_EQ(run.Status, c.Status) << c.Command;
    EXPECT_EQ(run.Out, c.Out) << c.Command;
    EXPECT_EQ(run.Err, c.Err) << c.Command;
  }
}

} // namespace
} // namespace ostrel
