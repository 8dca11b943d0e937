#pragma once

#include <string>

namespace ostrel {

class TCatalog;
class THttpClient;

// What the catalog half of start-up fills: the game list and the strip.
class ICatalogView {
public:
  virtual ~ICatalogView() = default;
  virtual void AddGame(const std::string& name) = 0;
  // The thumbnail strip gets its width for this many entries.
  virtual void SetStripEntries(int entries) = 0;
  // Selects row 0 without running any list handler; nothing when empty.
  virtual void SelectFirstGame() = 0;
};

// Where an entry's thumbnail lies in the cache: the temporary folder and the
// cache file name of the entry value's thumbnail name.
std::string CachePath(const std::string& tempPath, const std::string& entryValue);

// The catalog half of start-up, one step a method. Each raises at its first
// failure and leaves what it filled so far.
class TCatalogLoader {
public:
  TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath);

  // Fetches info.txt into `stream` (empty before) and reads `info` from it.
  void LoadCatalog(std::string& stream, TCatalog& info);
  // For each entry: its row, its thumbnail in the cache, the strip's width.
  void AddGamesAndThumbnails(const TCatalog& info, ICatalogView& view);
  void SelectFirstGame(ICatalogView& view);

private:
  THttpClient& FClient;
  std::string FContentBase;
  std::string FTempPath;
};

} // namespace ostrel
