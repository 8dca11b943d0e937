// The catalog half of start-up against nginx, with the cache in a fresh
// temporary folder per test.
#include "catalog/Loader.h"

#include "catalog/Catalog.h"
#include "catalog/Address.h"
#include "catalog/Files.h"
#include "catalog/Http.h"

#include "tests/support/Nginx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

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
  TNginx FServer;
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

TEST_F(LoaderTest, ACachePathThatCantBeWritten) {
  Publish(ThreeGames, ThreePictures);
  std::filesystem::create_directory(FCache / "pong.jpg"); // a folder counts as no file
  TRecordingView view;
  TCatalog info;
  EXPECT_EQ(Start(view, info), "Cannot create file \"" + FCache / "pong.jpg" + "\". Is a directory");
  EXPECT_EQ(view.Rows.size(), 2u);
  EXPECT_EQ(view.Selected, -1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FCache.Path()), {}), 2);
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
