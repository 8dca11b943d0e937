// ostrel check against nginx serving a whole content server: a good tree, and
// the same tree with one fault at a time.
#include "tests/support/Command.h"
#include "tests/support/Environment.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestCertificates.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace ostrel {
namespace {

using test::TCommandRun;

// Runs the tool with `args` as the rest of a command line, so an argument with a space in it would
// need its own quotes.
TCommandRun RunTool(const std::string& args, const test::TTempDir& dir) {
  return test::RunCommand(std::string(OSTREL_TOOL) + " " + args, dir);
}

// One row for each kind of game page, numbered from 0 in the tool's messages: an .html5 game,
// whose page is index.html in a folder with the game's name, a Flash movie, and a plain page
// without a size.
constexpr const char* Catalog = "Puzzle World - puzzle.html5 640 480\r\n"
                                "Stars - games/stars.swf 480 360\r\n"
                                "Pong - pong.html\r\n";
// The leading bytes are what makes this pass as a JPEG picture. The space after \xE0 ends the
// escape; a letter "a" right behind it would be read as another hex digit.
constexpr const char* Jpeg = "\xFF\xD8\xFF\xE0 a picture";
// nginx matches an exact location without the query, so this answers 200 whatever game ?pr= names.
constexpr const char* PartnerEndpoint = "location = /installed_flash.php { default_type text/plain; return 200 \"ok\\n\"; }";

// Signed programs made with the tool itself: the release, a player that
// accepts it, and a release signed by someone else.
class CheckTest : public testing::Test {
protected:
  CheckTest() {
    // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor does
    // not allow.
    for (const char* key : {"ours.key", "theirs.key"}) EXPECT_EQ(RunTool("keygen " + FDir / key, FDir).Status, 0);
    // The release is a later build than the player that runs now.
    for (const auto& [file, key, sequence] : {std::tuple{"release", "ours.key", "2"}, {"player", "ours.key", "1"},
                                              {"foreign", "theirs.key", "2"}}) {
      // sign is given just the key and the file, and the tests later read the signed program from
      // that same path. "foreign" gets sequence 2 like the release, so that its key is the one
      // thing wrong with it.
      test::WriteTextFile(FDir / file, std::string("program bytes of ") + file);
      EXPECT_EQ(RunTool("sign " + FDir / key + " " + FDir / file + " --sequence " + sequence, FDir).Status, 0);
    }
  }

  // The good tree, then `changes` (a file's new bytes, or nothing to remove it).
  void Serve(const test::TNginx& nginx, const std::map<std::string, std::optional<std::string>>& changes) const {
    // All paths are relative to _flashers_/. version.txt names this server's own copy of the
    // release, so the download is a request to the same nginx unless a test changes that file.
    const std::map<std::string, std::string> tree = {
        {"info.txt", Catalog},
        {"puzzle.jpg", Jpeg},
        {"games/stars.jpg", Jpeg},
        {"pong.jpg", Jpeg},
        {"Puzzle World/index.html", "<html>puzzle</html>"},
        {"games/stars.swf", "CWS\x0a compressed movie"},
        {"pong.html", "<html>pong</html>"},
        {"ad.html", "<html>ad</html>"},
        {"version.txt", "2.0\r\n" + nginx.Address("/_flashers_/OstrelGamePlayer-2.0") + "\r\n"},
        {"OstrelGamePlayer-2.0", test::ReadTextFile(FDir / "release")},
    };
    // The copy turns the values into optionals, so that a change can replace a file, add one, or
    // map a path to nothing.
    std::map<std::string, std::optional<std::string>> files(tree.begin(), tree.end());
    for (const auto& [path, bytes] : changes) files[path] = bytes;
    // The loop below only writes. A version file already in the root is removed first, so a change
    // that maps version.txt to nothing leaves none; other files from an earlier call would stay.
    std::filesystem::remove(nginx.Root() + "_flashers_/version.txt");
    for (const auto& [path, bytes] : files)
      if (bytes) nginx.Put("_flashers_/" + path, *bytes);
  }

  test::TTempDir FDir;
};

TEST_F(CheckTest, AGoodTreePassesWithEveryRequestOnOneConnection) {
  test::TNginx nginx(PartnerEndpoint);
  Serve(nginx, {});
  const std::string base = nginx.Address("/_flashers_/");
  // The player has sequence 1 and the release 2, both signed with ours.key, so the download counts
  // as an update this player accepts.
  const TCommandRun run = RunTool("check --partner " + nginx.HostAndPort() + " --signer " + FDir / "player" + " " + base, FDir);
  EXPECT_EQ(run.Status, 0);
  // The 11 requests are the catalog, 3 thumbnails, 3 game pages, the advertisement page, the
  // version file, the download and the partner endpoint.
  EXPECT_EQ(run.Out, "ostrel check " + base + ": 3 entries, 11 requests, no problems\n");
  EXPECT_EQ(run.Err, ""); // no progress without a terminal

  // The sets drop order and repeats: the order of the requests is left open, and a single element
  // in `connections` means the connection was kept throughout.
  std::set<std::string> connections, requests;
  for (const test::TAccess& a : nginx.Log(11)) {
    connections.insert(a.Connection);
    requests.insert(a.Request);
    EXPECT_EQ(a.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
  }
  EXPECT_EQ(connections.size(), 1u);
  // The space in "Puzzle World" must go out as %20, in the path of the game page as well as in the
  // partner's query.
  EXPECT_EQ(requests, (std::set<std::string>{
                          "GET /_flashers_/info.txt HTTP/1.1",
                          "GET /_flashers_/puzzle.jpg HTTP/1.1",
                          "GET /_flashers_/games/stars.jpg HTTP/1.1",
                          "GET /_flashers_/pong.jpg HTTP/1.1",
                          "GET /_flashers_/Puzzle%20World/index.html HTTP/1.1",
                          "GET /_flashers_/games/stars.swf HTTP/1.1",
                          "GET /_flashers_/pong.html HTTP/1.1",
                          "GET /_flashers_/ad.html HTTP/1.1",
                          "GET /_flashers_/version.txt HTTP/1.1",
                          "GET /_flashers_/OstrelGamePlayer-2.0 HTTP/1.1",
                          "GET /installed_flash.php?pr=Puzzle%20World HTTP/1.1",
                      }));
}

// Content and partner over HTTPS, the download over plain HTTP from another
// server: the signature decides, not the scheme.
TEST_F(CheckTest, AGoodTreeOverHttps) {
  // Declared before the server and so destroyed after it: the certificate files stay in place as
  // long as the nginx that was given their paths.
  test::TTestCertificates certificates;
  certificates.Trust(); // the tool inherits it
  test::TNginx nginx(PartnerEndpoint, certificates.ForNginx("good"));
  test::TNginx download;
  // Only version.txt changes. The release still lies in the HTTPS tree as well, but nothing points
  // to it until the last part of this test.
  Serve(nginx, {{"version.txt", "2.0\r\n" + download.Address("/OstrelGamePlayer-2.0") + "\r\n"}});
  download.Put("OstrelGamePlayer-2.0", test::ReadTextFile(FDir / "release"));
  const std::string base = nginx.Address("/_flashers_/");
  // Without this, a server that fell back to plain HTTP would let the rest pass and prove nothing
  // about HTTPS.
  ASSERT_TRUE(base.starts_with("https://"));
  // The partner is given with its scheme here; the run further down leaves it out.
  TCommandRun run = RunTool("check --partner https://" + nginx.HostAndPort() + " --signer " + FDir / "player" + " " + base, FDir);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "ostrel check " + base + ": 3 entries, 11 requests, no problems\n");
  EXPECT_EQ(download.Log(1).size(), 1u);
  // The same 11 requests as over plain HTTP, less the download, which went to the other server.
  EXPECT_EQ(nginx.Log(10).size(), 10u);

  // A partner endpoint named without its scheme is asked over plain HTTP,
  // where this server speaks none.
  run = RunTool("check --partner " + nginx.HostAndPort() + " " + base, FDir);
  // Status 1 means that the check ran and found a problem; the address in the message shows which
  // scheme was used.
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Out.find("http://" + nginx.HostAndPort() + "/installed_flash.php"), std::string::npos) << run.Out;

  // fetch writes the bodies one after the other in the order of its arguments, with nothing
  // between them.
  run = RunTool("fetch " + nginx.Address("/_flashers_/info.txt") + " " + nginx.Address("/_flashers_/pong.html"), FDir);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string(Catalog) + "<html>pong</html>");
  run = RunTool("catalog " + nginx.Address("/_flashers_/info.txt"), FDir);
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The catalog has the bare name pong.html; the tool makes it a full address from the catalog's
  // own, scheme included.
  EXPECT_NE(run.Out.find("\"game_address\":\"" + base + "pong.html\""), std::string::npos) << run.Out;

  // And the other way round: plain content, the download over HTTPS.
  test::TNginx plain(PartnerEndpoint);
  // The version file on the plain server points at the release that the first Serve put on the
  // HTTPS one.
  Serve(plain, {{"version.txt", "2.0\r\n" + nginx.Address("/_flashers_/OstrelGamePlayer-2.0") + "\r\n"}});
  // The space inside "player " separates the signer's path from the address that follows.
  run = RunTool("check --partner " + plain.HostAndPort() + " --signer " + FDir / "player " + plain.Address("/_flashers_/"), FDir);
  EXPECT_EQ(run.Status, 0) << run.Out;
  // The log holds the requests of all the runs above, so the one for the download is counted by
  // its request line.
  const auto log = nginx.Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const test::TAccess& a) { return a.Request == "GET /_flashers_/OstrelGamePlayer-2.0 HTTP/1.1"; }),
            1); // the checks before took theirs from the plain server
}

TEST_F(CheckTest, EachFaultIsOneLineNamingTheEntryAndTheAddress) {
  // Each case changes the good tree so that exactly one problem is left. Problem is the full text
  // expected before the summary line. Partner and Signer are true unless a case says otherwise,
  // and a case that turns Signer off has to spell out Partner too.
  const struct {
    const char* Fault;
    std::map<std::string, std::optional<std::string>> Changes;
    std::string Problem; // "@" stands for the content base
    bool Partner = true;
    bool Signer = true;
  } cases[] = {
      {"missing thumbnail", {{"pong.jpg", std::nullopt}}, "thumbnail @pong.jpg: row 2 \"Pong\": HTTP/1.1 404 Not Found"},
      {"thumbnail not a JPEG", {{"pong.jpg", "GIF89a"}}, "thumbnail @pong.jpg: row 2 \"Pong\": not a JPEG picture"},
      {"shared cache file",
       {{"info.txt", std::string(Catalog) + "Old Pong - old/pong.html\r\n"}, {"old/pong.jpg", Jpeg}, {"old/pong.html", "<html/>"}},
       "thumbnail @old/pong.jpg: row 3 \"Old Pong\" shares the cache file pong.jpg with row 2 \"Pong\" (thumbnail pong.jpg): "
       "one of them shows the other's picture"},
      {"missing HTML5 page", {{"Puzzle World/index.html", std::nullopt}},
       "game page @Puzzle World/index.html: row 0 \"Puzzle World\": HTTP/1.1 404 Not Found"},
      {"missing swf", {{"games/stars.swf", std::nullopt}}, "game page @games/stars.swf: row 1 \"Stars\": HTTP/1.1 404 Not Found"},
      {"swf that is no Flash movie", {{"games/stars.swf", "<html>moved</html>"}},
       "game page @games/stars.swf: row 1 \"Stars\": not a Flash movie (no FWS, CWS or ZWS signature)"},
      {"bad size token", {{"info.txt", "Puzzle World - puzzle.html5 64O 480\r\nStars - games/stars.swf 480 360\r\nPong - pong.html\r\n"}},
       "catalog @info.txt: row 0 \"Puzzle World\": a game start fails: ''64O'' is not a valid integer value"},
      {"names equal up to case", {{"info.txt", std::string(Catalog) + "PONG - pong.html\r\n"}},
       "catalog @info.txt: row 3 \"PONG\" equals row 2 \"Pong\" up to letter case and uses that row's value"},
      {"unsigned download", {{"OstrelGamePlayer-2.0", "an unsigned program"}},
       "download @OstrelGamePlayer-2.0: the download is not validly signed: the file carries no signature block"},
      {"foreign download", {{"OstrelGamePlayer-2.0", "<foreign>"}},
       "download @OstrelGamePlayer-2.0: the download is signed by another key than <player>"},
      {"download no later than the player", {{"OstrelGamePlayer-2.0", "<player>"}},
       "download @OstrelGamePlayer-2.0: the download is no later build than <player> (sequence 1, its 1)"},
      {"missing download", {{"OstrelGamePlayer-2.0", std::nullopt}}, "download @OstrelGamePlayer-2.0: HTTP/1.1 404 Not Found"},
      {"version file without line 2", {{"version.txt", "2.0\r\n"}},
       "version file @version.txt: no line 2 (the address of the new program): every update fails"},
      {"missing advertisement page", {{"ad.html", std::nullopt}}, "advertisement page @ad.html: HTTP/1.1 404 Not Found"},
      {"missing partner endpoint", {}, "partner endpoint <partner>: HTTP/1.1 404 Not Found: every game start fails", false},
      {"player without a signature", {{"OstrelGamePlayer-2.0", "<foreign>"}},
       "signer <unsigned>: not validly signed, so it accepts no update: the file carries no signature block", true, false},
  };
  // Serves as the signer in the one case with Signer false.
  test::WriteTextFile(FDir / "unsigned", "a program without a block");
  for (const auto& c : cases) {
    // A server of its own for each case, as Serve does not undo the changes of the case before.
    // With an empty configuration the partner's address is an ordinary missing file, which gives
    // the 404.
    test::TNginx nginx(c.Partner ? PartnerEndpoint : "");
    // The table is const and its "<foreign>" and "<player>" are placeholders, so they are filled
    // in on a copy.
    auto changes = c.Changes;
    // Only these two exact texts are replaced: "<foreign>" has 9 characters, substr(1, 7) gives
    // "foreign", and that file's signed bytes are served. Other content in angle brackets, such as
    // "<html/>", stays, and a path mapped to nothing equals neither text.
    for (auto& [path, bytes] : changes)
      if (bytes == "<foreign>" || bytes == "<player>") bytes = test::ReadTextFile(FDir / bytes->substr(1, bytes->size() - 2));
    Serve(nginx, changes);
    const std::string base = nginx.Address("/_flashers_/");
    // The unsigned player is paired with the foreign download: only the signer's line may appear,
    // with no second one about the download's key.
    const std::string signer = FDir / (c.Signer ? "player" : "unsigned");
    std::string problem = c.Problem;
    // Replaces the first occurrence only, which is enough because no message in the table has the
    // same mark twice. A mark that is not there changes nothing.
    const auto replace = [&](const std::string& mark, const std::string& by) {
      if (const size_t at = problem.find(mark); at != std::string::npos) problem.replace(at, mark.size(), by);
    };
    // "@" goes first, so that an "@" in one of the folder paths put in afterwards is not taken for
    // the content base.
    replace("@", base);
    replace("<player>", FDir / "player");
    replace("<unsigned>", signer);
    // The partner's address is printed with %20, while the message for the missing HTML5 page
    // shows its path with a plain space.
    replace("<partner>", nginx.Address("/installed_flash.php?pr=Puzzle%20World"));

    const TCommandRun run = RunTool("check --partner " + nginx.HostAndPort() + " --signer " + signer + " " + base, FDir);
    EXPECT_EQ(run.Status, 1) << c.Fault;
    // Finds where the last line starts; the search begins before the final newline. For "a\nb\n"
    // it starts at index 2, finds the newline at 1 and gives 2, the start of "b".
    const size_t summary = run.Out.rfind('\n', run.Out.size() - 2) + 1;
    // Equality and not a search: a second problem caused by the same fault would fail the case.
    EXPECT_EQ(run.Out.substr(0, summary), problem + "\n") << c.Fault;
    EXPECT_TRUE(run.Out.substr(summary).starts_with("ostrel check " + base + ": ")) << c.Fault << ": " << run.Out;
    // The numbers of entries and requests are left open, as some changes alter them: the shared
    // cache file case has a fourth row in its catalog.
    EXPECT_TRUE(run.Out.ends_with(" requests, 1 problem\n")) << c.Fault << ": " << run.Out;
    EXPECT_EQ(run.Err, "") << c.Fault;
  }
}

TEST_F(CheckTest, WithoutACatalogTheServerIsStillChecked) {
  test::TNginx nginx(PartnerEndpoint);
  Serve(nginx, {{"info.txt", std::nullopt}, {"ad.html", std::nullopt}});
  const std::string base = nginx.Address("/_flashers_/");
  // The base is given without its final slash; the expected output has it again, so both spellings
  // must lead to the same addresses.
  const TCommandRun run = RunTool("check --partner " + nginx.HostAndPort() + " " + base.substr(0, base.size() - 1), FDir);
  EXPECT_EQ(run.Status, 1);
  // The 5 requests are the catalog, the advertisement page, the version file, the download and the
  // partner endpoint. No rows means no thumbnails or game pages, but the partner is still asked.
  EXPECT_EQ(run.Out, "catalog " + base + "info.txt: HTTP/1.1 404 Not Found\n"
                     "advertisement page " + base + "ad.html: HTTP/1.1 404 Not Found\n"
                     "ostrel check " + base + ": 0 entries, 5 requests, 2 problems\n");
}

// The download goes to a temporary file: a TMPDIR that is no folder is one
// problem of the run, which goes on to its summary.
TEST_F(CheckTest, ATemporaryFolderThatIsNoFolderIsOneProblem) {
  test::TNginx nginx(PartnerEndpoint);
  Serve(nginx, {});
  // An ordinary file, so creating anything beneath it fails.
  test::WriteTextFile(FDir / "not-a-folder", "");
  const std::string base = nginx.Address("/_flashers_/");
#ifdef _WIN32
  // The system's temporary folder comes from TMP there.
  test::TEnvironment environment;
  // Set in this process for the tool to inherit.
  environment.Set("TMP", (FDir / "not-a-folder").c_str());
  const TCommandRun run =
      test::RunCommand(std::string(OSTREL_TOOL) + " check --partner " + nginx.HostAndPort() + " " + base, FDir);
#else
  // The assignment in front of the command reaches the tool alone, so this test's own temporary
  // folders are not affected. RunTool cannot be used, because it puts the tool's path first.
  const TCommandRun run = test::RunCommand("TMPDIR=" + FDir / "not-a-folder" + " " + OSTREL_TOOL + " check --partner " +
                                               nginx.HostAndPort() + " " + base,
                                           FDir);
#endif
  EXPECT_EQ(run.Status, 1);
  // Only the start is compared, since the cause after the colon is in the system's words.
  EXPECT_TRUE(run.Out.starts_with("download " + base + "OstrelGamePlayer-2.0: cannot make a temporary file: ")) << run.Out;
  EXPECT_TRUE(run.Out.ends_with(" requests, 1 problem\n")) << run.Out;
}

TEST_F(CheckTest, AWrongCommandLineIsStatus2) {
  // In order: no address, two options without their value, an unknown option, two addresses, and a
  // scheme other than HTTP or HTTPS. No server is started, as the command line itself must be
  // refused.
  for (const std::string args : {"check", "check --signer", "check --partner", "check -x http://127.0.0.1/_flashers_/",
                                  "check http://127.0.0.1/a/ http://127.0.0.1/b/", "check ftp://127.0.0.1/_flashers_/"}) {
    const TCommandRun run = RunTool(args, FDir);
    // Status 2 keeps a wrong command line apart from a check that found problems, which is 1; its
    // message goes to standard error and leaves the output empty.
    EXPECT_EQ(run.Status, 2) << args;
    EXPECT_EQ(run.Out, "") << args;
    EXPECT_NE(run.Err, "") << args;
  }
}

} // namespace
} // namespace ostrel
