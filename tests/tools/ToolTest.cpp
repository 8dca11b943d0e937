// The ostrel command-line tool, run as a process.
#include "tests/support/Command.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace ostrel {
namespace {

using test::TCommandRun;

// The arguments go into one command line as they are, so a case can also carry a redirection such
// as ">/dev/full". Nothing here quotes them.
TCommandRun RunTool(const std::string& args, const test::TTempDir& dir) {
  return test::RunCommand(std::string(OSTREL_TOOL) + " " + args, dir);
}

TEST(Tool, FetchWritesBodiesInTurnAndFailsWithTheErrorText) {
  test::TNginx nginx;
  test::TTempDir dir;
  nginx.Put("a.txt", "alpha\n");
  nginx.Put("b.txt", "beta\n");
  // Both files exist, so the run must give 0, and standard output must hold the two bodies back to
  // back with nothing added between them.
  const TCommandRun both = RunTool("fetch " + nginx.Address("/a.txt") + " " + nginx.Address("/b.txt"), dir);
  EXPECT_EQ(both.Status, 0);
  EXPECT_EQ(both.Out, "alpha\nbeta\n");

  // The addresses come in the other order this time, so "beta" before "alpha" shows that the
  // command line sets the order. The / binds tighter than the +, so dir / "out" is a whole path
  // before it is joined to the text.
  const TCommandRun toFile = RunTool("fetch -o " + dir / "out" + " " + nginx.Address("/b.txt") + " " + nginx.Address("/a.txt"), dir);
  EXPECT_EQ(toFile.Status, 0);
  EXPECT_EQ(test::ReadTextFile(dir / "out"), "beta\nalpha\n");
  // Four requests were logged by now, two from each run. A set keeps equal connection names once,
  // so a size of 2 means each run reused its connection. This has to come before the next run,
  // which would add its own.
  std::set<std::string> connections;
  for (const auto& a : nginx.Log()) connections.insert(a.Connection);
  EXPECT_EQ(connections.size(), 2u); // one per run

  // A failed address does not take back the body before it: "alpha" is still written, and only
  // then does the error name the request and the status line. A failed transfer gives 1, a command
  // line without an address gives 2.
  const TCommandRun missing = RunTool("fetch " + nginx.Address("/a.txt") + " " + nginx.Address("/nope.txt"), dir);
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Out, "alpha\n");
  EXPECT_EQ(missing.Err, "ostrel: GET " + nginx.Address("/nope.txt") + ": HTTP/1.1 404 Not Found\n");
  EXPECT_EQ(RunTool("fetch", dir).Status, 2);
}

// The requests go out ahead of the answers: a body is written only once the
// answer after it came well-formed, since a wrong length can shift bytes
// from one answer to the other.
TEST(Tool, FetchWritesNoBodyThatAMalformedAnswerAfterItPutsInDoubt) {
  test::TTempDir dir;
  const std::string alpha = test::Ok("alpha\n"), beta = test::Ok("beta\n");
  // One script step is one answer. An empty Error stands for a run that must succeed with nothing
  // on the error output.
  struct TCase {
    const char* Name;
    std::vector<test::TScriptStep> Script;
    std::string Out, Error;
  };
  // In the second case "beta\n" is 5 bytes but 7 are announced, so the body takes "HT" from the
  // third answer, whose status line then begins "TP/1.1". Only "alpha" may be written: the answer
  // after it was well-formed, the one after "beta" was not.
  const TCase cases[] = {
      {"lengths right", {{alpha}, {beta}, {alpha}}, "alpha\nbeta\nalpha\n", ""},
      // "beta\nHT": the third answer then starts mid-line.
      {"a length too long", {{alpha}, {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nbeta\n"}, {alpha}}, "alpha\n",
       "Invalid HTTP response: malformed status line"},
  };
  for (const TCase& c : cases) {
    test::TScriptedServer server(c.Script);
    const TCommandRun run =
        RunTool("fetch " + server.Address("/a") + " " + server.Address("/b") + " " + server.Address("/c"), dir);
    EXPECT_EQ(run.Out, c.Out) << c.Name;
    EXPECT_EQ(run.Status, c.Error.empty() ? 0 : 1) << c.Name;
    // The error names /c although the wrong length came with /b, because the damage shows only
    // when the third status line is read.
    EXPECT_EQ(run.Err, c.Error.empty() ? "" : "ostrel: GET " + server.Address("/c") + ": " + c.Error + "\n") << c.Name;
    // One connection also in the failing case: a malformed answer must not make the tool connect
    // again.
    EXPECT_EQ(server.Connections(), 1) << c.Name;
  }
}

TEST(Tool, CatalogPrintsEntriesAndWarns) {
  test::TNginx nginx;
  test::TTempDir dir;
  // Each row brings its own trouble: sizes after an html5 file, a quote to be escaped and "8OO"
  // with letters for zeros, a name that differs from row 1 only in case, and a file in a
  // subfolder.
  const std::string catalog =
      "Puzzle World - puzzle.html5 640 480\r\nsnake - sn\"ake.swf 8OO 600\r\nSNAKE - other.swf\r\nOld - old/puzzle.swf\r\n";
  nginx.Put("_flashers_/info.txt", catalog);
  const TCommandRun run = RunTool(nginx.Address("/_flashers_/info.txt").insert(0, "catalog "), dir);
  EXPECT_EQ(run.Status, 1); // it warns
  const std::string base = nginx.Address("/_flashers_/");
  // Row 2 shows the value of row 1, not other.swf, since a name is looked up without regard to
  // case and the first match wins. The cache file drops the folder, so old/puzzle.jpg becomes
  // puzzle.jpg, the same as row 0's.
  EXPECT_EQ(run.Out,
            "{\"row\":0,\"name\":\"Puzzle World\",\"value\":\"puzzle.html5 640 480\",\"tokens\":[\"puzzle.html5\",\"640\",\"480\"],"
            "\"html5\":true,\"thumbnail\":\"puzzle.jpg\",\"cache_file\":\"puzzle.jpg\",\"game_address\":\"" + base + "Puzzle World/index.html\"}\n"
            "{\"row\":1,\"name\":\"snake\",\"value\":\"sn\\\"ake.swf 8OO 600\",\"tokens\":[\"sn\\\"ake.swf\",\"8OO\",\"600\"],"
            "\"html5\":false,\"thumbnail\":\"sn\\\"ake.jpg\",\"cache_file\":\"sn\\\"ake.jpg\",\"game_address\":\"" + base + "sn\\\"ake.swf\"}\n"
            "{\"row\":2,\"name\":\"SNAKE\",\"value\":\"sn\\\"ake.swf 8OO 600\",\"tokens\":[\"sn\\\"ake.swf\",\"8OO\",\"600\"],"
            "\"html5\":false,\"thumbnail\":\"sn\\\"ake.jpg\",\"cache_file\":\"sn\\\"ake.jpg\",\"game_address\":\"" + base + "sn\\\"ake.swf\"}\n"
            "{\"row\":3,\"name\":\"Old\",\"value\":\"old/puzzle.swf\",\"tokens\":[\"old/puzzle.swf\"],"
            "\"html5\":false,\"thumbnail\":\"old/puzzle.jpg\",\"cache_file\":\"puzzle.jpg\",\"game_address\":\"" + base + "old/puzzle.swf\"}\n");
  EXPECT_NE(run.Err.find("row 1 \"snake\": a game start fails: ''8OO'' is not a valid integer value"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("row 2 \"SNAKE\" equals row 1 \"snake\" up to letter case"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("warning: row 3 \"Old\" shares the cache file puzzle.jpg with row 0 \"Puzzle World\" (thumbnail "
                         "puzzle.jpg): one of them shows the other's picture\n"),
            std::string::npos)
      << run.Err;

  // A local file has no address to build game addresses from, so --base gives it. This catalog
  // causes no warning, hence 0 and an empty error output.
  test::WriteTextFile(dir / "info.txt", "A - a.swf\r\n");
  const TCommandRun file = RunTool("catalog --base http://example.com/_flashers_/ " + dir / "info.txt", dir);
  EXPECT_NE(file.Out.find("\"game_address\":\"http://example.com/_flashers_/a.swf\""), std::string::npos) << file.Out;
  EXPECT_EQ(file.Err, "");
  EXPECT_EQ(file.Status, 0);
  EXPECT_EQ(RunTool("catalog " + dir / "missing.txt", dir).Status, 1);
}

TEST(Tool, OutputThatCantBeWrittenFailsTheRun) {
  test::TNginx nginx;
  test::TTempDir dir;
  nginx.Put("a.txt", "alpha\n");
  nginx.Put("_flashers_/info.txt", "A - a.swf\r\n");
  // The body goes out through the file layer, the catalog's lines through
  // the C library: each says it in its own words (the same on Linux).
  const std::pair<std::string, std::string> cases[] = {
      {"fetch " + nginx.Address("/a.txt") + " >/dev/full", test::DiskFullCause()},
      {"fetch -o /dev/full " + nginx.Address("/a.txt"), test::DiskFullCause()},
      {"catalog " + nginx.Address("/_flashers_/info.txt") + " >/dev/full", std::strerror(ENOSPC)},
  };
  for (const auto& [args, cause] : cases) {
    const TCommandRun run = RunTool(args, dir);
    EXPECT_EQ(run.Status, 1) << args;
    EXPECT_TRUE(run.Err.ends_with(": " + cause + "\n")) << args << ": " << run.Err;
  }
}

} // namespace
} // namespace ostrel
