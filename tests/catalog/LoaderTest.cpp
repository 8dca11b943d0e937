// The catalog half of start-up against nginx, with the cache in a fresh
// temporary folder per test.
#include "catalog/Entry.h"
#include "catalog/Loader.h"

#include "base/Path.h"
#include "base/Files.h"
#include "catalog/Address.h"
#include "catalog/Catalog.h"
#include "net/Http.h"

#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <typeinfo>

namespace ostrel {
namespace {

using test::TNginx;
using test::TTempDir;

// The game list and strip as the loader leaves them.
struct TRecordingView : ICatalogView {
  std::vector<std::string> Rows;
  int StripEntries = -1; // the strip keeps the form's width
  int Selected = -1;
  void AddGame(const std::string& name) override { Rows.push_back(name); }
  void SetStripEntries(int entries) override { StripEntries = entries; }
  void SelectFirstGame() override { Selected = Rows.empty() ? -1 : 0; }
};

class LoaderTest : public testing::Test {
protected:
  // Names longer than its file system can hold are served from one file.
  TNginx FServer{"location ~ \"^/_flashers_/(old/)?[^/]{256,}$\" { try_files /long.jpg =404; }"};
  TTempDir FCache;

  void Publish(const std::string& catalog, const std::map<std::string, std::string>& thumbnails) {
    FServer.Put("_flashers_/info.txt", catalog);
    for (const auto& [name, bytes] : thumbnails) FServer.Put("_flashers_/" + name, bytes);
  }

  // Runs steps 7 to 9 as start-up does; the error text, or "" on success.
  std::string Start(TRecordingView& view, TCatalog& info) {
    THttpClient client;
    TCatalogLoader loader(client, ContentBaseAddress(FServer.HostAndPort()), FCache.Path());
    std::string stream;
    try {
      loader.LoadCatalog(stream, info);
      loader.AddGamesAndThumbnails(info, view);
      loader.SelectFirstGame(view);
    } catch (const EOstrelError& e) {
      return e.what();
    }
    return "";
  }

  std::map<std::string, int> Requests() const {
    std::map<std::string, int> count;
    for (const auto& a : FServer.Log()) ++count[a.Request];
    return count;
  }
};

const std::string ThreeGames = "Snake - snake.html5 640 480\r\nPong - games/pong.html 640 480\r\nMines - mines.swf\r\n";
const std::map<std::string, std::string> ThreePictures = {
    {"snake.jpg", "S"}, {"games/pong.jpg", "P"}, {"mines.jpg", "M"}};

TEST_F(LoaderTest, ColdCacheFetchesEachThumbnailOnceWarmCacheOnlyTheCatalog) {
  Publish(ThreeGames, ThreePictures);
  TRecordingView view;
  TCatalog info;
  ASSERT_EQ(Start(view, info), "");
  EXPECT_EQ(view.Rows, (std::vector<std::string>{"Snake", "Pong", "Mines"}));
  EXPECT_EQ(view.StripEntries, 3);
  EXPECT_EQ(view.Selected, 0);
  EXPECT_EQ(info.Line(1), "Pong=games/pong.html 640 480");
  EXPECT_EQ(test::ReadTextFile(FCache / "pong.jpg"), "P");
  EXPECT_EQ(Requests(), (std::map<std::string, int>{{"GET /_flashers_/info.txt HTTP/1.1", 1},
                                                    {"GET /_flashers_/snake.jpg HTTP/1.1", 1},
                                                    {"GET /_flashers_/games/pong.jpg HTTP/1.1", 1},
                                                    {"GET /_flashers_/mines.jpg HTTP/1.1", 1}}));

  // A zero-byte cache file counts as present; a deleted one is fetched again.
  test::WriteTextFile(FCache / "snake.jpg", "");
  std::filesystem::remove(FCache / "mines.jpg");
  TRecordingView again;
  TCatalog info2;
  ASSERT_EQ(Start(again, info2), "");
  EXPECT_EQ(Requests()["GET /_flashers_/info.txt HTTP/1.1"], 2);
  EXPECT_EQ(Requests()["GET /_flashers_/snake.jpg HTTP/1.1"], 1);
  EXPECT_EQ(Requests()["GET /_flashers_/mines.jpg HTTP/1.1"], 2);
  EXPECT_EQ(FServer.Log().size(), 6u);

  TRecordingView warm;
  TCatalog info3;
  ASSERT_EQ(Start(warm, info3), "");
  EXPECT_EQ(FServer.Log().size(), 7u); // the catalog alone
}

#ifndef _WIN32
// A start that ended after it put a file in place but before the file's bytes
// were sure to be on the disk (killed, or the system went down): the next
// start takes the file for torn and fetches it again, and only that one.
TEST_F(LoaderTest, AFileOfAStartThatEndedBeforeItWasOnTheDiskIsFetchedAgain) {
  Publish(ThreeGames, ThreePictures);
  TRecordingView view;
  TCatalog info;
  ASSERT_EQ(Start(view, info), "");
  const pid_t child = ::fork();
  if (child == 0) {
    TFileBatch batch(FCache.Path(), {"snake.jpg"});
    batch.Add(FCache / "snake.jpg", "torn");
    ::_exit(batch.Noted() ? 0 : 2); // nothing settled
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);

  TRecordingView again;
  TCatalog info2;
  ASSERT_EQ(Start(again, info2), "");
  EXPECT_EQ(test::ReadTextFile(FCache / "snake.jpg"), "S");
  EXPECT_EQ(Requests()["GET /_flashers_/snake.jpg HTTP/1.1"], 2);
  EXPECT_EQ(Requests()["GET /_flashers_/mines.jpg HTTP/1.1"], 1);
  EXPECT_EQ(FServer.Log().size(), 6u);
}
#endif

TEST_F(LoaderTest, EntriesSharingACacheFileFetchItOnce) {
  Publish("New - new/puzzle.swf\r\nOld - old/puzzle.swf\r\n - \r\nno name\r\n",
          {{"new/puzzle.jpg", "new"}, {"old/puzzle.jpg", "old"}, {".jpg", "empty name"}});
  TRecordingView view;
  TCatalog info;
  ASSERT_EQ(Start(view, info), "");
  EXPECT_EQ(view.Rows, (std::vector<std::string>{"New", "Old", "", ""}));
  EXPECT_EQ(test::ReadTextFile(FCache / "puzzle.jpg"), "new");
  EXPECT_EQ(test::ReadTextFile(FCache / ".jpg"), "empty name");
  const auto requests = Requests();
  EXPECT_EQ(requests.count("GET /_flashers_/old/puzzle.jpg HTTP/1.1"), 0u);
  EXPECT_EQ(requests.at("GET /_flashers_/.jpg HTTP/1.1"), 1);
}

TEST_F(LoaderTest, AMissingThumbnailStopsTheSequence) {
  Publish(ThreeGames + "Later - later.swf\r\n", {{"snake.jpg", "S"}, {"games/pong.jpg", "P"}, {"later.jpg", "L"}});
  TRecordingView view;
  TCatalog info;
  EXPECT_EQ(Start(view, info), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(view.Rows, (std::vector<std::string>{"Snake", "Pong", "Mines"}));
  EXPECT_EQ(view.Selected, -1);
  EXPECT_EQ(view.StripEntries, 4);
  EXPECT_FALSE(std::filesystem::exists(FCache / "mines.jpg"));
  EXPECT_FALSE(std::filesystem::exists(FCache / "later.jpg"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FCache.Path()), {}), 2); // no temporary left behind
}

TEST_F(LoaderTest, AThumbnailOverItsMaximumIsNeitherKeptNorCached) {
  Publish("Fits - fits.swf\r\nHuge - huge.swf\r\n",
          {{"fits.jpg", std::string(MaxThumbnailBody, 'f')}, {"huge.jpg", std::string(MaxThumbnailBody + 1, 'h')}});
  TRecordingView view;
  TCatalog info;
  EXPECT_EQ(Start(view, info), "Response too large");
  EXPECT_EQ(std::filesystem::file_size(FCache / "fits.jpg"), MaxThumbnailBody);
  EXPECT_FALSE(std::filesystem::exists(FCache / "huge.jpg"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FCache.Path()), {}), 1);
}

TEST_F(LoaderTest, ACachePathThatCantBeWritten) {
  Publish(ThreeGames, ThreePictures);
  std::filesystem::create_directory(FCache / "pong.jpg"); // a folder counts as no file
  TRecordingView view;
  TCatalog info;
  EXPECT_EQ(Start(view, info), "Cannot create file \"" + FCache / "pong.jpg" + "\". " + test::FolderInTheWayCause());
  EXPECT_EQ(view.Rows.size(), 2u);
  EXPECT_EQ(view.Selected, -1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FCache.Path()), {}), 2);
}

TEST_F(LoaderTest, AFailedFirstThumbnailKeepsTheFormsStripWidth) {
  Publish(ThreeGames, {{"games/pong.jpg", "P"}, {"mines.jpg", "M"}});
  TRecordingView view;
  TCatalog info;
  EXPECT_EQ(Start(view, info), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(view.Rows, std::vector<std::string>{"Snake"});
  EXPECT_EQ(view.StripEntries, -1); // the form's 620
}

// Without a mark and not UTF-8: the content's code page, so names of the same
// length stay apart and accented thumbnail names are asked for as they are.
TEST_F(LoaderTest, ACodePageCatalogKeepsItsNamesApart) {
  // "Кот - кот.swf", "Кит - кит.swf", "Ёлка - ёлка.swf" in windows-1251.
  const std::string catalog = "\xCA\xEE\xF2 - \xEA\xEE\xF2.swf\r\n\xCA\xE8\xF2 - \xEA\xE8\xF2.swf\r\n"
                              "\xA8\xEB\xEA\xE0 - \xB8\xEB\xEA\xE0.swf\r\n";
  Publish(catalog, {{"кот.jpg", "cat"}, {"кит.jpg", "whale"}, {"ёлка.jpg", "tree"}});
  TRecordingView view;
  TCatalog info;
  ASSERT_EQ(Start(view, info), "");
  EXPECT_EQ(view.Rows, (std::vector<std::string>{"Кот", "Кит", "Ёлка"}));
  EXPECT_EQ(info.Value("Кит"), "кит.swf");
  EXPECT_EQ(test::ReadTextFile(FCache / "кот.jpg"), "cat");
  EXPECT_EQ(test::ReadTextFile(FCache / "кит.jpg"), "whale");
  EXPECT_EQ(test::ReadTextFile(FCache / "ёлка.jpg"), "tree");
  EXPECT_EQ(Requests().count("GET /_flashers_/%D1%91%D0%BB%D0%BA%D0%B0.jpg HTTP/1.1"), 1u);
}

TEST_F(LoaderTest, AThumbnailNameTooLongForTheFileSystemIsCachedShortened) {
  std::string name; // 86 characters of 3 bytes: with ".jpg" over 255 bytes
  for (int i = 0; i < 86; ++i) name += "漢";
  Publish("Long - " + name + ".swf\r\nAgain - old/" + name + ".swf\r\n", {});
  FServer.Put("long.jpg", "long");
  TRecordingView view;
  TCatalog info;
  ASSERT_EQ(Start(view, info), "");
  const std::string cached = CachePath(FCache.Path(), info.Value("Long"));
  EXPECT_EQ(cached, CachePath(FCache.Path(), info.Value("Again")));
  EXPECT_EQ(test::ReadTextFile(cached), "long");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FCache.Path()), {}), 1);
  EXPECT_EQ(FServer.Log().size(), 2u); // the catalog and one thumbnail
  EXPECT_EQ(FServer.Log().back().Status, 200);
}

TEST_F(LoaderTest, EmptyCatalogAndFailedCatalog) {
  Publish("", {});
  TRecordingView view;
  TCatalog info;
  EXPECT_EQ(Start(view, info), "");
  EXPECT_TRUE(view.Rows.empty());
  EXPECT_EQ(view.StripEntries, -1);
  EXPECT_EQ(view.Selected, -1);

  std::filesystem::remove(FServer.Root() + "_flashers_/info.txt");
  TRecordingView failed;
  EXPECT_EQ(Start(failed, info), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(failed.Rows.empty());
}

// Catalogs with entries g0..g<n-1>, each with its own thumbnail.
std::string Games(int n) {
  std::string catalog;
  for (int i = 0; i < n; ++i) catalog += "Game " + std::to_string(i) + " - g" + std::to_string(i) + ".swf\r\n";
  return catalog;
}

std::set<std::string> CacheFiles(const TTempDir& cache) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(cache.Path())))
    names.insert(Utf8Path(entry.path().filename()));
  return names;
}

// A thumbnail that fails in the middle of a pipelined run, missing on nginx
// or breaking off on the scripted server: exactly the files before it are
// kept, none for it or after it, and the progress stops at the last one.
TEST_F(LoaderTest, AFailureInTheMiddleOfAPipelinedRunKeepsExactlyTheFilesBeforeIt) {
  struct TCase {
    std::string Name;
    int Games, Failing;
    int Cached; // an entry whose file is present: not fetched, not counted; -1 for none
    const std::type_info& ErrorType;
    std::string Error;
  };
  const TCase cases[] = {
      {"missing", 60, 23, 5, typeid(EHttpStatusError), "HTTP/1.1 404 Not Found"},
      {"broken off", 6, 2, -1, typeid(EConnectionClosed), "Connection Closed Gracefully."},
  };
  for (const TCase& c : cases) {
    const auto picture = [](int i) { return "picture " + std::to_string(i); };
    TTempDir cache;
    if (c.Cached >= 0) test::WriteTextFile(cache / ("g" + std::to_string(c.Cached) + ".jpg"), "cached");
    std::optional<test::TScriptedServer> scripted;
    std::string host = FServer.HostAndPort();
    if (c.Name == "missing") {
      std::map<std::string, std::string> pictures;
      for (int i = 0; i < c.Games; ++i)
        if (i != c.Failing) pictures["g" + std::to_string(i) + ".jpg"] = picture(i);
      Publish(Games(c.Games), pictures);
    } else {
      std::vector<test::TScriptStep> script{{test::Ok(Games(c.Games))}};
      for (int i = 0; i < c.Games; ++i)
        script.push_back({i == c.Failing ? "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'x')
                                         : test::Ok(picture(i)),
                          i == c.Failing});
      scripted.emplace(std::move(script));
      host = "127.0.0.1:" + std::to_string(scripted->Port());
    }
    std::vector<std::pair<int, int>> progress;
    struct TProgress : ILoadProgress {
      std::vector<std::pair<int, int>>& Seen;
      explicit TProgress(std::vector<std::pair<int, int>>& seen) : Seen(seen) {}
      void CatalogLoading() override { Seen.push_back({-1, -1}); }
      void PicturesLoading(int done, int total) override { Seen.push_back({done, total}); }
    } observer(progress);

    THttpClient client;
    TCatalogLoader loader(client, ContentBaseAddress(host), cache.Path(), &observer);
    TRecordingView view;
    TCatalog info;
    std::string stream;
    loader.LoadCatalog(stream, info);
    try {
      loader.AddGamesAndThumbnails(info, view);
      ADD_FAILURE() << c.Name << ": the failing thumbnail went unnoticed";
    } catch (const EOstrelError& e) {
      EXPECT_EQ(typeid(e), c.ErrorType) << c.Name;
      EXPECT_STREQ(e.what(), c.Error.c_str()) << c.Name;
    }
    ASSERT_EQ(view.Rows.size(), c.Failing + 1u) << c.Name;
    EXPECT_EQ(view.Rows.back(), "Game " + std::to_string(c.Failing)) << c.Name;
    EXPECT_EQ(view.StripEntries, c.Games) << c.Name;
    std::set<std::string> expected;
    for (int i = 0; i < c.Failing; ++i) expected.insert("g" + std::to_string(i) + ".jpg");
    EXPECT_EQ(CacheFiles(cache), expected) << c.Name;
    EXPECT_EQ(test::ReadTextFile(cache / ("g" + std::to_string(c.Failing - 1) + ".jpg")), picture(c.Failing - 1)) << c.Name;

    // The catalog first, then one step per thumbnail written, out of the missing ones.
    const int cachedBefore = c.Cached >= 0 && c.Cached < c.Failing ? 1 : 0;
    const int written = c.Failing - cachedBefore, total = c.Games - (c.Cached >= 0 ? 1 : 0);
    std::vector<std::pair<int, int>> steps{{-1, -1}};
    for (int k = 0; k <= written; ++k) steps.push_back({k, total});
    EXPECT_EQ(progress, steps) << c.Name;

    // In the order of the catalog, on the catalog's connection.
    std::vector<std::pair<std::string, std::string>> log; // connection, request line
    if (scripted) {
      for (const test::TRecordedRequest& r : scripted->Requests())
        log.push_back({std::to_string(r.Connection), r.Bytes.substr(0, r.Bytes.find("\r\n"))});
    } else {
      for (const test::TAccess& a : FServer.Log(written + 2)) log.push_back({a.Connection, a.Request});
    }
    ASSERT_GE(log.size(), written + 2u) << c.Name;
    EXPECT_EQ(log[written + 1].second, "GET /_flashers_/g" + std::to_string(c.Failing) + ".jpg HTTP/1.1") << c.Name;
    for (int k = 0; k <= written + 1; ++k) EXPECT_EQ(log[k].first, log[0].first) << c.Name;
  }
}

TEST_F(LoaderTest, ManyEntriesAreTestedWithOneFolderReadAndTheSameOutcome) {
  for (const int n : {3, 100}) {
    TNginx server;
    TTempDir cache;
    server.Put("_flashers_/info.txt", Games(n));
    for (int i = 0; i < n; ++i) server.Put("_flashers_/g" + std::to_string(i) + ".jpg", "p");
    test::WriteTextFile(cache / "g0.jpg", "");                                // a zero-byte file is present
    if (test::SystemMakesLinks()) {
      ASSERT_TRUE(test::MakeSymbolicLink(cache / "g0.jpg", cache / "g1.jpg"));      // a link to a file is present
      std::filesystem::create_directory(FileSystemPath(cache / "folder"));
      ASSERT_TRUE(test::MakeSymbolicLink(cache / "folder", cache / "g2.jpg", true)); // a link to a folder is not
    } else {
      test::WriteTextFile(cache / "g1.jpg", ""); // without links: present as a file, and g2 missing
    }
    THttpClient client;
    TCatalogLoader loader(client, ContentBaseAddress(server.HostAndPort()), cache.Path());
    TRecordingView view;
    TCatalog info;
    std::string stream;
    loader.LoadCatalog(stream, info);
    loader.AddGamesAndThumbnails(info, view);
    EXPECT_EQ(view.Rows.size(), size_t(n));
    const auto log = server.Log(n - 1);
    ASSERT_EQ(log.size(), n - 1u) << n;
    EXPECT_EQ(log[1].Request, "GET /_flashers_/g2.jpg HTTP/1.1") << n;
    EXPECT_EQ(log.back().Request, "GET /_flashers_/g" + std::to_string(n - 1) + ".jpg HTTP/1.1") << n;
    EXPECT_EQ(test::ReadTextFile(cache / "g0.jpg"), "") << n;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(cache / "g2.jpg"))) << n;
  }
}

// The entries are looked at in pieces of a few thousand, on several threads:
// the missing ones at the pieces' ends, and one whose name's first line lies
// in another piece, are fetched as in a small catalog.
TEST_F(LoaderTest, ALargeCatalogFetchesExactlyTheMissingThumbnailsInOrder) {
  constexpr int N = 2 * 4096 + 10;
  std::string catalog = Games(N);
  catalog += "GAME 4095 - other.swf\r\n"; // the value of its name's first line: g4095
  const std::vector<int> missing = {0, 4095, 4096, 8191, 8192, N - 1};
  std::map<std::string, std::string> pictures;
  for (const int i : missing) pictures["g" + std::to_string(i) + ".jpg"] = std::to_string(i);
  Publish(catalog, pictures);
  for (int i = 0; i < N; ++i)
    if (!pictures.contains("g" + std::to_string(i) + ".jpg")) test::WriteTextFile(FCache / ("g" + std::to_string(i) + ".jpg"), "");
  TRecordingView view;
  TCatalog info;
  ASSERT_EQ(Start(view, info), "");
  ASSERT_EQ(view.Rows.size(), N + 1u);
  EXPECT_EQ(view.Rows[4096], "Game 4096");
  EXPECT_EQ(view.Rows[N], "GAME 4095");
  std::vector<std::string> requests;
  for (const auto& a : FServer.Log(missing.size() + 1)) requests.push_back(a.Request);
  std::vector<std::string> expected = {"GET /_flashers_/info.txt HTTP/1.1"};
  for (const int i : missing) expected.push_back("GET /_flashers_/g" + std::to_string(i) + ".jpg HTTP/1.1");
  EXPECT_EQ(requests, expected);
  for (const int i : missing) EXPECT_EQ(test::ReadTextFile(FCache / ("g" + std::to_string(i) + ".jpg")), std::to_string(i));
  EXPECT_FALSE(std::filesystem::exists(FileSystemPath(FCache / "other.jpg")));
}

// A pipelined run whose answers do not match its requests leaves no picture
// in the cache that may be another entry's.
TEST(LoaderScripted, AnswersThatDoNotMatchTheRequests) {
  using test::Ok;
  const int n = TFileBatch::Window + 6; // some files are in place before the run ends
  const auto picture = [](int i) { return "p" + std::to_string(i); };
  const auto ok = [&](int i) { return Ok(picture(i)); };
  std::vector<std::string> again; // asked again one at a time
  for (int i = 0; i < n; ++i) again.push_back(ok(i));
  // One answer too many after answer 4; the one left over comes with the one
  // before it, so that it is there when the run ends.
  const std::map<int, std::string> unasked = {{3, ok(3) + Ok("unasked")}, {n - 2, ok(n - 2) + ok(n - 1)}, {n - 1, ""}};
  const std::string malformed = "Invalid HTTP response: malformed status line";
  struct TCase {
    const char* Name;
    std::map<int, std::string> Replies; // of the pipelined run, in place of the right answer
    std::vector<std::string> Again;
    std::string Error;
    int Files; // g0.jpg, g1.jpg, ... in the cache afterwards, each with its own picture
    size_t Rows;
  };
  const TCase cases[] = {
      {"one answer too many", unasked, again, "", n, n},
      {"one answer too many, and one alone fails", unasked, {ok(0), ok(1), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
       "HTTP/1.1 404 Not Found", 2, 3},
      {"Content-Length too large", {{2, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\np2"}}, {}, malformed, 2, 4},
      {"Content-Length too small", {{2, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\np2"}}, {}, malformed, 2, 4},
      {"204 with a body", {{2, "HTTP/1.1 204 No Content\r\n\r\np2"}}, {}, malformed, 2, 4},
  };
  for (const TCase& c : cases) {
    std::vector<test::TScriptStep> script = {{Ok(Games(n))}};
    for (int i = 0; i < n; ++i) script.push_back({c.Replies.contains(i) ? c.Replies.at(i) : ok(i)});
    for (const std::string& reply : c.Again) script.push_back({reply});
    test::TScriptedServer server(script);
    TTempDir cache;
    THttpClient client;
    TCatalogLoader loader(client, ContentBaseAddress("127.0.0.1:" + std::to_string(server.Port())), cache.Path());
    TRecordingView view;
    TCatalog info;
    std::string stream;
    loader.LoadCatalog(stream, info);
    std::string error;
    try {
      loader.AddGamesAndThumbnails(info, view);
    } catch (const EOstrelError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.Error) << c.Name;
    EXPECT_EQ(view.Rows.size(), c.Rows) << c.Name;
    std::set<std::string> expected;
    for (int i = 0; i < c.Files; ++i) {
      expected.insert("g" + std::to_string(i) + ".jpg");
      EXPECT_EQ(test::ReadTextFile(cache / ("g" + std::to_string(i) + ".jpg")), picture(i)) << c.Name << i;
    }
    EXPECT_EQ(CacheFiles(cache), expected) << c.Name;
    // Asked again on a new connection, each request once the answer before it
    // has come.
    const auto requests = server.Requests();
    if (c.Again.empty()) continue; // a run that failed may have left requests unread
    ASSERT_EQ(requests.size(), 1 + n + c.Again.size()) << c.Name;
    for (size_t k = 0; k < c.Again.size(); ++k) {
      const test::TRecordedRequest& r = requests[1 + n + k];
      EXPECT_EQ(r.Connection, 2) << c.Name << k;
      EXPECT_EQ(r.Behind, 0u) << c.Name << k;
      EXPECT_TRUE(r.Bytes.starts_with("GET /_flashers_/g" + std::to_string(k) + ".jpg ")) << c.Name << k;
    }
  }
}

TEST_F(LoaderTest, ConcurrentStartsNeverShowATornCacheFile) {
  std::string picture(4 << 20, 'j');
  for (size_t i = 0; i < picture.size(); i += 4096) picture[i] = static_cast<char>(i / 4096);
  Publish("Big - big.swf\r\n", {{"big.jpg", picture}});

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(FCache / "big.jpg", ec);
      if (!ec && size != picture.size()) ++torn;
    }
  });
  std::vector<std::thread> starts;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i)
    starts.emplace_back([&] {
      TRecordingView view;
      TCatalog info;
      if (!Start(view, info).empty()) ++failures;
    });
  for (auto& t : starts) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(test::ReadTextFile(FCache / "big.jpg"), picture);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FCache.Path()), {}), 1);
}

} // namespace
} // namespace ostrel
