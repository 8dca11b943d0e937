#include "catalog/Loader.h"

#include "base/Files.h"
#include "base/Path.h"
#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "net/Http.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <unordered_set>

namespace ostrel {

namespace {

// One stat costs about as much as reading this many bytes of a folder's
// listing (some five entries; measured on ext4 with a warm cache).
constexpr long long FolderBytesPerStat = 128;

// A plain existence test: the cache never looks at size or age. The folder is
// read once when that is cheaper than a stat per entry: it may hold far
// more files than the catalog has entries.
class TCacheTest {
public:
  TCacheTest(const std::string& folder, int entries) : FFolder(folder) {
    const auto size = FolderSize(folder);
    if (!size || entries * FolderBytesPerStat < *size) return;
    std::optional<std::unordered_set<std::string>> listed = FileNamesIn(folder);
    if (!listed) return;
    // Looked up once per entry, in catalog order, which is no order of the
    // folder's: a flat table costs one cache miss a name where the node set
    // costs two, and a large catalog's names miss the caches every time.
    FNames.emplace();
    FNames->reserve(listed->size());
    while (!listed->empty()) FNames->insert(std::move(listed->extract(listed->begin()).value()));
  }
  bool Holds(const std::string& path) const {
    const std::string_view name = std::string_view(path).substr(FFolder.size());
    if (!FNames || FileNameStart(name) != 0) return FileExists(path); // in a folder of its own
    FName.assign(name); // reuses its capacity: no allocation per entry
    return FNames->contains(FName);
  }

private:
  const std::string& FFolder;
  std::optional<boost::unordered_flat_set<std::string>> FNames;
  mutable std::string FName;
};

// The progress hears of the client's waits for the time of one step.
class TWaitingHook {
public:
  TWaitingHook(THttpClient& client, ILoadProgress* progress) : FClient(client), FSaved(client.Waiting) {
    if (progress) FClient.Waiting = [progress] { progress->StillWaiting(); };
  }
  ~TWaitingHook() { FClient.Waiting = FSaved; }
  TWaitingHook(const TWaitingHook&) = delete;
  TWaitingHook& operator=(const TWaitingHook&) = delete;

private:
  THttpClient& FClient;
  std::function<void()> FSaved;
};

} // namespace

TCatalogLoader::TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath, ILoadProgress* progress)
    : FClient(client), FContentBase(std::move(contentBase)), FTempPath(std::move(tempPath)), FProgress(progress) {}

void TCatalogLoader::LoadCatalog(std::string& stream, TCatalog& info) {
  if (FProgress) FProgress->CatalogLoading();
  const TWaitingHook hook(FClient, FProgress);
  FClient.Get(FContentBase + "info.txt", stream);
  info.Load(stream);
}

void TCatalogLoader::AddGamesAndThumbnails(const TCatalog& info, ICatalogView& view) {
  const int n = info.Count();
  std::vector<std::string> names;
  std::vector<std::string> addresses, paths; // of the missing thumbnails
  std::vector<int> entryOf;                  // the entry that fetches each
  const TCacheTest cache(FTempPath, n);
  std::unordered_set<std::string> fetching; // a later entry with the same file finds it present
  names.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    names.emplace_back(info.Name(i));
    const std::string thumbnail = ThumbnailName(info.Value(names.back()));
    std::string cachePath = FTempPath + CacheFileName(thumbnail);
    if (cache.Holds(cachePath) || !fetching.insert(cachePath).second) continue;
    addresses.push_back(FContentBase + thumbnail);
    paths.push_back(std::move(cachePath));
    entryOf.push_back(i);
  }

  const int total = static_cast<int>(addresses.size());
  int done = 0;
  if (FProgress && total > 0) FProgress->PicturesLoading(0, total);
  TFileBatch files;
  std::exception_ptr failure;
  try {
    const TWaitingHook hook(FClient, FProgress);
    FClient.GetPipelined(addresses, [&](size_t k, std::string& picture) {
      files.Add(paths[k], picture);
      ++done;
      if (FProgress) FProgress->PicturesLoading(done, total);
    }, MaxThumbnailBody);
  } catch (...) {
    failure = std::current_exception();
  }
  // The pictures before a failure go in place; a file that can't is the
  // first failure then.
  try {
    files.Commit();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // As if entry by entry: the rows up to the failing one, the strip's
    // width once an entry came through.
    const int failing = files.Placed() < entryOf.size() ? entryOf[files.Placed()] : n - 1;
    names.resize(static_cast<size_t>(failing) + 1);
    view.AddGames(names);
    if (failing > 0) view.SetStripEntries(n);
    std::rethrow_exception(failure);
  }
  view.AddGames(names);
  if (n > 0) view.SetStripEntries(n);
}

void TCatalogLoader::SelectFirstGame(ICatalogView& view) { view.SelectFirstGame(); }

} // namespace ostrel
