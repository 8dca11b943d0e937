#include "catalog/Loader.h"

#include "base/FileSystem.h"
#include "base/Files.h"
#include "base/Parallel.h"
#include "base/Path.h"
#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "net/Http.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace ostrel {

namespace {

// Entries per piece of the per-entry work on a few threads.
constexpr size_t EntryPiece = 4096;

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
    // Looked up once per entry, in catalog order, which is no order of the
    // folder's: a flat table costs one cache miss a name where a node set
    // costs two, and a large catalog's names miss the caches every time.
    // The names go straight from the listing into it.
    TNames names;
    names.reserve(static_cast<size_t>(entries));
    if (ForEachFileIn(folder, [&](std::string_view name) { names.emplace(name); })) FNames = std::move(names);
  }
  // Whether the file `name` is in the folder; safe on several threads at once.
  bool Holds(std::string_view name) const {
    if (!FNames || FileNameStart(name) != 0) return FileExists(FFolder + std::string(name)); // in a folder of its own
    return FNames->contains(name);
  }

private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return boost::hash<std::string_view>()(name); }
  };
  using TNames = boost::unordered_flat_set<std::string, THash, std::equal_to<>>;

  std::string FFolder;
  std::optional<TNames> FNames;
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

// The missing thumbnails into their cache files, pipelined. Files go in
// place in order, so those before the first failure are the ones in place.
class TThumbnailRun {
public:
  TThumbnailRun(THttpClient& client, ILoadProgress* progress, const std::vector<std::string>& addresses,
                const std::vector<std::string>& paths)
      : FClient(client), FProgress(progress), FAddresses(addresses), FPaths(paths) {}

  // The first failure, or none.
  std::exception_ptr Run() {
    std::exception_ptr failure;
    Report(0);
    try {
      FClient.GetPipelined(
          FAddresses, [this](size_t k, std::string& picture) { Store(k, picture); }, MaxThumbnailBody,
          [this](size_t k) { FWithdrawn.push_back(k); });
    } catch (const EUnaskedAnswer&) {
      // Any picture of the run may be another entry's: none is kept, and
      // each is asked for again on its own.
      Discard();
      return OneAtATime();
    } catch (...) {
      failure = std::current_exception();
    }
    return Finish(failure);
  }

  // Files in place, from the first on.
  size_t Placed() const { return FFiles->Placed(); }

private:
  std::exception_ptr OneAtATime() {
    std::exception_ptr failure;
    FClient.Disconnect(); // a new connection, where no answer is due
    try {
      std::string picture;
      for (size_t k = 0; k < FAddresses.size(); ++k) {
        picture.clear();
        FClient.Get(FAddresses[k], picture, MaxThumbnailBody);
        Store(k, picture);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    return Finish(failure);
  }

  void Store(size_t k, std::string& picture) {
    FFiles->Add(FPaths[k], picture);
    Report(static_cast<int>(k) + 1);
  }

  void Report(int done) {
    if (FProgress && !FAddresses.empty()) FProgress->PicturesLoading(done, static_cast<int>(FAddresses.size()));
  }

  // The pictures before a failure go in place; a file that can't is the
  // first failure then. A withdrawn picture goes again.
  std::exception_ptr Finish(std::exception_ptr failure) {
    try {
      FFiles->Commit();
    } catch (...) {
      failure = std::current_exception();
    }
    for (const size_t k : FWithdrawn)
      if (k < FFiles->Placed()) Remove(FPaths[k]);
    return failure;
  }

  // Nothing of the run stays: the files in place are removed, those still
  // pending are dropped with their batch.
  void Discard() {
    const size_t placed = FFiles->Placed();
    FFiles = std::make_unique<TFileBatch>();
    for (size_t k = 0; k < placed; ++k) Remove(FPaths[k]);
    FWithdrawn.clear();
  }

  // A file that can't be removed is fetched again over it all the same.
  static void Remove(const std::string& path) { RemoveFile(path); }

  THttpClient& FClient;
  ILoadProgress* FProgress;
  const std::vector<std::string>& FAddresses;
  const std::vector<std::string>& FPaths;
  std::unique_ptr<TFileBatch> FFiles = std::make_unique<TFileBatch>();
  std::vector<size_t> FWithdrawn;
};

// The cache test of a catalog of about `entries` entries, made on a thread of
// its own: the system lists a large folder slowly, and by itself.
std::future<TCacheTest> BeginCacheTest(const std::string& folder, int entries) {
  return std::async(std::launch::async, [folder, entries] { return TCacheTest(folder, entries); });
}

// About as many entries as the catalog's lines, from its bytes as received,
// whatever their encoding or line breaks.
int LinesIn(std::string_view bytes) {
  const auto count = [&](char c) { return std::count(bytes.begin(), bytes.end(), c); };
  return static_cast<int>(std::min<std::ptrdiff_t>(std::max(count('\n'), count('\r')) + 1, INT32_MAX));
}

} // namespace

struct TCatalogLoader::TCacheListing {
  std::future<TCacheTest> Test;
};

TCatalogLoader::TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath, ILoadProgress* progress)
    : FClient(client), FContentBase(std::move(contentBase)), FTempPath(std::move(tempPath)), FProgress(progress) {}

TCatalogLoader::~TCatalogLoader() = default; // a listing still running is waited for

void TCatalogLoader::LoadCatalog(std::string& stream, TCatalog& info) {
  if (FProgress) FProgress->CatalogLoading();
  const TWaitingHook hook(FClient, FProgress);
  FClient.Get(FContentBase + "info.txt", stream);
  // Listed while the catalog is read; only which way the cache is looked at
  // depends on the count, never what it finds.
  FCacheListing = std::make_unique<TCacheListing>(TCacheListing{BeginCacheTest(FTempPath, LinesIn(stream))});
  info.Load(stream);
}

void TCatalogLoader::AddGamesAndThumbnails(const TCatalog& info, ICatalogView& view) {
  const int n = info.Count();
  const auto entries = static_cast<size_t>(n);
  // The catalog's own work goes on while the folder is listed.
  std::future<TCacheTest> listing =
      FCacheListing ? std::move(FCacheListing->Test) : BeginCacheTest(FTempPath, n);
  FCacheListing.reset();
  info.Index();
  std::vector<std::string> names(entries), cacheNames(entries);
  ForEachPiece(entries, EntryPiece, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      names[i] = info.Name(static_cast<int>(i));
      cacheNames[i] = CacheFileName(ThumbnailName(info.NamedValue(static_cast<int>(i))));
    }
  });
  const TCacheTest cache = listing.get();
  std::vector<char> present(entries);
  ForEachPiece(entries, EntryPiece, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) present[i] = cache.Holds(cacheNames[i]);
  });

  std::vector<std::string> addresses, paths; // of the missing thumbnails
  std::vector<int> entryOf;                  // the entry that fetches each
  std::unordered_set<std::string> fetching;  // a later entry with the same file finds it present
  for (int i = 0; i < n; ++i) {
    if (present[static_cast<size_t>(i)]) continue;
    std::string cachePath = FTempPath + cacheNames[static_cast<size_t>(i)];
    if (!fetching.insert(cachePath).second) continue;
    addresses.push_back(FContentBase + ThumbnailName(info.NamedValue(i)));
    paths.push_back(std::move(cachePath));
    entryOf.push_back(i);
  }

  TThumbnailRun run(FClient, FProgress, addresses, paths);
  std::exception_ptr failure;
  {
    const TWaitingHook hook(FClient, FProgress);
    failure = run.Run();
  }
  if (failure) {
    // As if entry by entry: the rows up to the failing one, the strip's
    // width once an entry came through.
    const int failing = run.Placed() < entryOf.size() ? entryOf[run.Placed()] : n - 1;
    names.resize(static_cast<size_t>(failing) + 1);
    view.AddGames(std::move(names));
    if (failing > 0) view.SetStripEntries(n);
    std::rethrow_exception(failure);
  }
  view.AddGames(std::move(names));
  if (n > 0) view.SetStripEntries(n);
}

void TCatalogLoader::SelectFirstGame(ICatalogView& view) { view.SelectFirstGame(); }

} // namespace ostrel
