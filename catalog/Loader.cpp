#include "catalog/Loader.h"

#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "catalog/Files.h"
#include "catalog/Http.h"

namespace ostrel {

std::string CachePath(const std::string& tempPath, const std::string& entryValue) {
  return tempPath + CacheFileName(ThumbnailName(entryValue));
}

TCatalogLoader::TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath)
    : FClient(client), FContentBase(std::move(contentBase)), FTempPath(std::move(tempPath)) {}

void TCatalogLoader::LoadCatalog(std::string& stream, TCatalog& info) {
  FClient.Get(FContentBase + "info.txt", stream);
  info.Load(stream);
}

void TCatalogLoader::AddGamesAndThumbnails(const TCatalog& info, ICatalogView& view) {
  const int n = info.Count();
  for (int i = 0; i < n; ++i) {
    const std::string name(info.Name(i));
    view.AddGame(name);
    const std::string thumbnail = ThumbnailName(info.Value(name));
    const std::string cachePath = FTempPath + CacheFileName(thumbnail);
    // A plain existence test: the cache never looks at size or age.
    if (!FileExists(cachePath)) {
      std::string picture;
      FClient.Get(FContentBase + thumbnail, picture);
      WriteFileAtomically(cachePath, picture);
    }
    view.SetStripEntries(n);
  }
}

void TCatalogLoader::SelectFirstGame(ICatalogView& view) { view.SelectFirstGame(); }

} // namespace ostrel
