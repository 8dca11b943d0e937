// Flash games: the wrapper address, the program's scheme and its server.
#include "play/Flash.h"
#include "play/GamePage.h"

#include "base/Path.h"
#include "catalog/Address.h"
#include "catalog/Catalog.h"
#include "tests/play/DribbleServer.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The ending must be exactly ".swf", in either case, which "old.swf5" and a bare "swf" miss. The
// file becomes one query value, so its slash, space and ampersand are escaped: "games/red &
// blue.swf" turns into "games%2Fred%20%26%20blue.swf". Other files open straight from the content
// server, an .html5 one as index.html in a folder with the game's name.
TEST(FlashAddress, OnlySwfGameFilesOpenTheWrapperPage) {
  const std::string base = "http://games.example/_flashers_/";
  struct TCase {
    const char* Name;
    const char* GameFile;
    std::string Expected;
  } cases[] = {
      {"Mines", "mines.swf", "ostrel://flash/play.html?swf=mines.swf"},
      {"Mines", "MINES.Swf", "ostrel://flash/play.html?swf=MINES.Swf"},
      {"Red & Blue", "games/red & blue.swf", "ostrel://flash/play.html?swf=games%2Fred%20%26%20blue.swf"},
      {"Quote", "a\"<script>.swf", "ostrel://flash/play.html?swf=a%22%3Cscript%3E.swf"},
      {"Puzzle", "puzzle.html5", base + "Puzzle/index.html"},
      {"Pong", "games/pong.html", base + "games/pong.html"},
      {"Old", "old.swf5", base + "old.swf5"},
      {"Bare", "swf", base + "swf"},
  };
  for (const TCase& c : cases) EXPECT_EQ(GamePageAddress(base, c.Name, {c.GameFile, "480", "360"}), c.Expected) << c.GameFile;
}

// Scheme and host match in either case, and a query or fragment is no part of the file name.
// Ruffle's names may hold no folder, escaped or not, and need a known ending. A swf's name is
// unescaped, but a broken escape such as "%2." stays as it stands. The %00 row needs an explicit
// length of 13 (8 + 1 + 4), or the expected string would end at the zero byte.
TEST(FlashRequest, AddressesOfTheProgramsScheme) {
  using EKind = TFlashRequest::EKind;
  struct TCase {
    const char* Address;
    EKind Kind;
    std::string File;
  } cases[] = {
      {"ostrel://flash/play.html?swf=mines.swf", EKind::Page, ""},
      {"OSTREL://Flash/play.html", EKind::Page, ""},
      {"ostrel://flash/ruffle/ruffle.js", EKind::Ruffle, "ruffle.js"},
      {"ostrel://flash/ruffle/826bb0938097485a2c9d.wasm?x#y", EKind::Ruffle, "826bb0938097485a2c9d.wasm"},
      {"ostrel://flash/ruffle/LICENSE_MIT", EKind::None, ""},
      {"ostrel://flash/ruffle/.version", EKind::None, ""},
      {"ostrel://flash/ruffle/../../etc/passwd.js", EKind::None, ""},
      {"ostrel://flash/ruffle/..%2F..%2Fx.js", EKind::None, ""},
      {"ostrel://flash/swf/games%2Fred%20%26%20blue.swf", EKind::Swf, "games/red & blue.swf"},
      {"ostrel://flash/swf/MINES.SWF", EKind::Swf, "MINES.SWF"},
      {"ostrel://flash/swf/broken%2.swf", EKind::Swf, "broken%2.swf"},
      {"ostrel://flash/swf/info.txt", EKind::None, ""},
      {"ostrel://flash/swf/info.txt%00.swf", EKind::Swf, std::string("info.txt\0.swf", 13)},
      {"ostrel://other/play.html", EKind::None, ""},
      {"http://flash/play.html", EKind::None, ""},
      {"ostrel://flash/", EKind::None, ""},
      {"ostrel:", EKind::None, ""},
  };
  for (const TCase& c : cases) {
    const TFlashRequest request = ParseFlashRequest(c.Address);
    EXPECT_EQ(request.Kind, c.Kind) << c.Address;
    EXPECT_EQ(request.File, c.File) << c.Address;
  }
}

TEST(FlashCatalog, GameFilesAreTheFirstTokensOfEntryValues) {
  TCatalog catalog;
  // "Bare" has no value at all, which is why the empty file name is tried below: it must not match
  // such an entry.
  catalog.Load("Mines - mines.swf 480 360\r\nmines - other.swf\r\nSnake - snake.html5\r\nBare\r\n");
  EXPECT_TRUE(IsCatalogGameFile(catalog, "mines.swf"));
  EXPECT_TRUE(IsCatalogGameFile(catalog, "snake.html5"));
  // A second line of the same name takes the first one's value.
  EXPECT_FALSE(IsCatalogGameFile(catalog, "other.swf"));
  // A later token of the value, here the width, is no game file.
  EXPECT_FALSE(IsCatalogGameFile(catalog, "480"));
  // The file name is compared with its case, although the two spellings of the entry name above
  // count as one.
  EXPECT_FALSE(IsCatalogGameFile(catalog, "MINES.swf"));
  EXPECT_FALSE(IsCatalogGameFile(catalog, ""));
}

TEST(FlashRuffleFolder, BuildTreeFirstThenInstalledDataFolder) {
  test::TTempDir dir;
  const std::filesystem::path bin = FileSystemPath(dir / "bin");
  std::filesystem::create_directories(bin);
  // With no Ruffle anywhere the answer is still a path, the one beside the program.
  EXPECT_EQ(FindRuffleFolder(bin), bin / "ruffle");
  std::filesystem::create_directories(FileSystemPath(dir / "share/games/OstrelGamePlayer/ruffle"));
  test::WriteTextFile(dir / "share/games/OstrelGamePlayer/ruffle/ruffle.js", "//");
  EXPECT_EQ(FindRuffleFolder(bin), FileSystemPath(dir / "share/games/OstrelGamePlayer/ruffle"));
  // Both folders are there from here on, and the one beside the program wins.
  std::filesystem::create_directories(bin / "ruffle");
  test::WriteTextFile(Utf8Path(bin / "ruffle" / "ruffle.js"), "//");
  EXPECT_EQ(FindRuffleFolder(bin), bin / "ruffle");
}

// What the server answers, waited for: a swf comes later, from the thread
// of its download. `later` tells which it was.
std::optional<TFlashResponse> Answer(TFlashServer& server, std::string_view address, bool* later = nullptr) {
  // The promise and the flag are shared with the callback, because an answer that comes after the
  // time-out below would otherwise write to locals that are gone.
  auto answer = std::make_shared<std::promise<std::optional<TFlashResponse>>>();
  std::future<std::optional<TFlashResponse>> arrived = answer->get_future();
  const std::thread::id caller = std::this_thread::get_id();
  auto otherThread = std::make_shared<bool>(false);
  const std::shared_ptr<TSwfFetch> download = server.Serve(address, [=](std::optional<TFlashResponse> response) {
    *otherThread = std::this_thread::get_id() != caller;
    // Set after the flag: fulfilling the promise makes that write visible to the waiting thread,
    // so a plain bool is enough.
    answer->set_value(std::move(response));
  });
  if (arrived.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer for " << address;
    // A download that has taken too long is given up, not left running behind the next test.
    if (download) download->Cancel();
    return std::nullopt;
  }
  // Holds the server to its contract: it returns a download exactly when the answer comes from
  // another thread, and null when it has answered before Serve returned.
  EXPECT_EQ(*otherThread, download != nullptr) << address;
  if (later) *later = download != nullptr;
  return arrived.get();
}

class FlashServerTest : public testing::Test {
protected:
  FlashServerTest()
      : FServer(ContentBaseAddress(FNginx.HostAndPort()), FRuffle.Path(),
                [](std::string_view file) { return file == "mines.swf" || file == "games/gone.swf"; }) {
    // The length is given because the bytes hold a zero, which would end a plain literal early;
    // the body must come back with it.
    FNginx.Put("_flashers_/mines.swf", std::string("FWS\x06\0\x01", 6));
    FNginx.Put("_flashers_/other.swf", "FWS");
    test::WriteTextFile(FRuffle / "ruffle.js", "window.RufflePlayer = {};");
    test::WriteTextFile(FRuffle / "core.wasm", std::string("\0asm", 4));
    test::WriteTextFile(FRuffle / "notes.js.map", "{}");
  }

  // Counts the log entries whose whole request line matches, so a test can tell one download from
  // two.
  int Requests(const std::string& request) {
    int n = 0;
    for (const test::TAccess& a : FNginx.Log())
      if (a.Request == request) ++n;
    return n;
  }

  test::TNginx FNginx;
  test::TTempDir FRuffle;
  TFlashServer FServer;
};

TEST_F(FlashServerTest, ServesThePageRuffleAndTheCatalogsSwf) {
  // Starts as true, so that the check below shows Answer has really set it to false.
  bool later = true;
  // The query is "</script>.swf" once unescaped, which would end a script element if the page
  // repeated it.
  const auto page = Answer(FServer, "ostrel://flash/play.html?swf=%3C%2Fscript%3E.swf", &later);
  EXPECT_FALSE(later) << "the page waited for a thread";
  ASSERT_TRUE(page);
  EXPECT_EQ(page->MimeType, "text/html");
  EXPECT_EQ(page->Body, FlashWrapperPage()); // the query is never written into the page
  EXPECT_NE(page->Body.find("<html lang=\"en\">"), std::string::npos);

  const auto script = Answer(FServer, "ostrel://flash/ruffle/ruffle.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->Body, "window.RufflePlayer = {};");
  EXPECT_EQ(script->MimeType, "text/javascript");
  const auto wasm = Answer(FServer, "ostrel://flash/ruffle/core.wasm");
  ASSERT_TRUE(wasm);
  EXPECT_EQ(wasm->Body, std::string("\0asm", 4));
  EXPECT_EQ(wasm->MimeType, "application/wasm");
  // This file is in the folder and is refused for its ending; the next has a good ending but is
  // not there. Both give the same empty answer.
  EXPECT_FALSE(Answer(FServer, "ostrel://flash/ruffle/notes.js.map"));
  EXPECT_FALSE(Answer(FServer, "ostrel://flash/ruffle/missing.js"));

  const auto swf = Answer(FServer, "ostrel://flash/swf/mines.swf", &later);
  EXPECT_TRUE(later) << "the swf was fetched on the caller's thread";
  ASSERT_TRUE(swf);
  EXPECT_EQ(swf->Body, std::string("FWS\x06\0\x01", 6));
  EXPECT_EQ(swf->MimeType, "application/x-shockwave-flash");
  EXPECT_EQ(Requests("GET /_flashers_/mines.swf HTTP/1.1"), 1);
}

TEST_F(FlashServerTest, RefusesOtherFilesAndSwallowsFailedDownloads) {
  // On the server, but not a game of the catalog: never requested.
  EXPECT_FALSE(Answer(FServer, "ostrel://flash/swf/other.swf"));
  EXPECT_FALSE(Answer(FServer, "ostrel://flash/swf/..%2Finfo.txt"));
  // A catalog game missing on the server: no error leaves the server.
  EXPECT_FALSE(Answer(FServer, "ostrel://flash/swf/games%2Fgone.swf"));
  // One entry in all proves that the two refused files never led to a request.
  const std::vector<test::TAccess> log = FNginx.Log(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Request, "GET /_flashers_/games/gone.swf HTTP/1.1");
  EXPECT_EQ(log[0].Status, 404);
  // A failed download leaves the server able to serve the next one.
  EXPECT_TRUE(Answer(FServer, "ostrel://flash/swf/mines.swf"));
}

TEST(FlashServer, AnUnreachableContentServerIsNoError) {
  // The function accepts every file, so the empty answer comes from the failed connection and not
  // from a refusal.
  TFlashServer server(ContentBaseAddress("127.0.0.1:" + std::to_string(test::ClosedPort())), "/nonexistent",
                      [](std::string_view) { return true; });
  EXPECT_FALSE(Answer(server, "ostrel://flash/swf/mines.swf"));
  EXPECT_FALSE(Answer(server, "ostrel://flash/ruffle/ruffle.js"));
}

// The swf's download: on a thread of its own, bounded in size and in time
// as a whole, and given up when no page waits for it.
class SwfFetchTest : public testing::Test {
protected:
  // Collects the one answer of a download. The callback holds its own share of the promise, so it
  // can be called even after the result has gone. Promise must stand before Future, whose
  // initialiser uses it. A second call of the callback would throw, as a promise takes one value.
  struct TResult {
    std::shared_ptr<std::promise<std::optional<std::string>>> Promise = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> Future = Promise->get_future();
    TSwfFetch::TDone Done() {
      return [promise = Promise](std::optional<std::string> body) { promise->set_value(std::move(body)); };
    }
    // Only waits; the answer stays in Future, from which it can be taken once.
    bool Arrived(int seconds) { return Future.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready; }
  };
};

TEST_F(SwfFetchTest, ABodyThatComesInPiecesComesWhole) {
  std::string body;
  // 500 values wrap past 255, so every byte value occurs, zero and line ends among them.
  for (int i = 0; i < 500; ++i) body += static_cast<char>(i);
  // 500 bytes in pieces of 37 make 13 full pieces (481 bytes) and a last one of 19.
  test::TDribbleServer server(body, 37, std::chrono::milliseconds(1));
  TResult result;
  const auto download = TSwfFetch::Start(server.Address("/_flashers_/slow.swf"), result.Done());
  ASSERT_TRUE(result.Arrived(20));
  EXPECT_EQ(result.Future.get(), body);
  // No wait is needed: the body has come, so the request was recorded before it.
  EXPECT_EQ(server.WaitForRequest(0), "GET /_flashers_/slow.swf HTTP/1.1");
}

TEST_F(SwfFetchTest, TheDeadlineEndsAServerThatNeverKeepsTheClientWaitingLong) {
  // A byte every 20 ms: no read time-out ever trips, and 100 kB would take half an hour.
  test::TDribbleServer server(std::string(100000, 'x'), 1, std::chrono::milliseconds(20));
  TResult result;
  TSwfLimits limits;
  // About 25 of the 100000 bytes can have gone out by then, while the 20 seconds allowed below
  // leave room for a slow machine.
  limits.Deadline = std::chrono::milliseconds(500);
  const auto download = TSwfFetch::Start(server.Address("/x.swf"), result.Done(), limits);
  ASSERT_TRUE(result.Arrived(20)) << "no end at the deadline";
  EXPECT_FALSE(result.Future.get());
  // Shows that the client ended it, not a body that had come whole.
  EXPECT_FALSE(server.Finished());
}

TEST_F(SwfFetchTest, OverTheSizeBoundIsAFailedDownload) {
  test::TDribbleServer server(std::string(1000, 'x'), 100, std::chrono::milliseconds(1));
  TResult result;
  TSwfLimits limits;
  // One byte less than the body, so the bound is tested at its edge.
  limits.MaxBody = 999;
  const auto download = TSwfFetch::Start(server.Address("/x.swf"), result.Done(), limits);
  ASSERT_TRUE(result.Arrived(20));
  EXPECT_FALSE(result.Future.get());
  // The default bound is 64 MiB, 67108864 bytes.
  EXPECT_EQ(MaxSwfBody, std::uint64_t{64} << 20);
}

TEST_F(SwfFetchTest, ACancelledDownloadEndsItsConnectionAndAnswersNothing) {
  // Pauses longer than the client's WaitingInterval, where it looks at its hooks.
  test::TDribbleServer server(std::string(100000, 'x'), 1, std::chrono::milliseconds(150));
  bool answered = false;
  const auto download = TSwfFetch::Start(server.Address("/x.swf"), [&answered](std::optional<std::string>) { answered = true; });
  // Waits until the request is in, so that the cancel meets a download under way and not one that
  // has yet to connect.
  ASSERT_FALSE(server.WaitForRequest(10000).empty());
  download->Cancel();
  EXPECT_TRUE(server.WaitForClientGone(10000)) << "the connection was kept after the cancel";
  // A cancel stays silent, unlike a failure, which calls back with an empty body.
  EXPECT_FALSE(answered);
}

} // namespace
} // namespace ostrel
