#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {

class TCatalog;
class TFileBatch;
class THttpClient;

// What the catalog half of start-up fills: the game list and the strip.
class ICatalogView {
public:
  virtual ~ICatalogView() = default;
  virtual void AddGame(const std::string& name) = 0;
  // The rows of several games at once; a list may do that far faster, and
  // keep the names themselves.
  virtual void AddGames(std::vector<std::string> names) {
    for (const std::string& name : names) AddGame(name);
  }
  // The thumbnail strip gets its width for this many entries.
  virtual void SetStripEntries(int entries) = 0;
  // Selects row 0 without running any list handler; nothing when empty.
  virtual void SelectFirstGame() = 0;
};

// What start-up is waiting for, for the splash window.
class ILoadProgress {
public:
  virtual ~ILoadProgress() = default;
  virtual void CatalogLoading() = 0;
  // `done` of the `total` missing thumbnails are in the cache.
  virtual void PicturesLoading(int done, int total) = 0;
  // Called now and then while a request waits for the server.
  virtual void StillWaiting() {}
};

// The catalog half of start-up, one step a method. Each raises at its first
// failure and leaves what it filled so far.
class TCatalogLoader {
public:
  TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath, ILoadProgress* progress = nullptr);
  ~TCatalogLoader();
  TCatalogLoader(const TCatalogLoader&) = delete;
  TCatalogLoader& operator=(const TCatalogLoader&) = delete;

  // Fetches info.txt into `stream` (empty before) and reads `info` from it.
  void LoadCatalog(std::string& stream, TCatalog& info);
  // For each entry: its row, its thumbnail in the cache, the strip's width.
  // The missing thumbnails are fetched in one pipelined run; a failure leaves
  // the rows up to the failing entry and the cache files before it. The
  // files are whole in place when it returns; the wait for the disk goes on
  // on a thread of its own until the loader ends.
  void AddGamesAndThumbnails(const TCatalog& info, ICatalogView& view);
  void SelectFirstGame(ICatalogView& view);

private:
  struct TCacheListing;
  void Settle(std::unique_ptr<TFileBatch> batch);

  THttpClient& FClient;
  std::string FContentBase;
  std::string FTempPath;
  ILoadProgress* FProgress;
  // The cache folder's listing, begun once the catalog has arrived and
  // taken by the entries' step.
  std::unique_ptr<TCacheListing> FCacheListing;
  std::thread FSettling;
};

} // namespace ostrel
