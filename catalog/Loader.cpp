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
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace ostrel {

namespace {

// Entries per piece of the per-entry work on a few threads.
constexpr size_t EntryPiece = 4096;

// One stat costs about as much as reading this many bytes of a folder's
// listing (some five entries; measured on ext4 with a warm cache).
constexpr long long FolderBytesPerStat = 128;

struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return boost::hash<std::string_view>()(name); }
};

// A folder's names, each kept once in blocks that never move, and a flat
// table of views of them: looked up once per entry, in catalog order, which
// is no order of the folder's, so the table is kept as small as it can be.
class TFileNames {
public:
  void Reserve(size_t names) { FViews.reserve(names); }
  void Add(std::string_view name) {
    if (FBlocks.empty() || BlockSize - FUsed < name.size()) {
      FBlocks.push_back(std::make_unique<char[]>(std::max(BlockSize, name.size())));
      FUsed = 0;
    }
    char* at = FBlocks.back().get() + FUsed;
    std::copy(name.begin(), name.end(), at);
    FUsed += name.size();
    FViews.emplace(at, name.size());
  }
  bool Contains(std::string_view name) const { return FViews.contains(name); }

private:
  static constexpr size_t BlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> FBlocks;
  size_t FUsed = 0;
  boost::unordered_flat_set<std::string_view, TNameHash, std::equal_to<>> FViews;
};

// The names in the cache folder, read on a thread of its own: the system
// lists a large folder slowly, and by itself. A listing that is not wanted
// after all is stopped.
class TFolderListing {
public:
  explicit TFolderListing(const std::string& folder) : FSize(FolderSize(folder)) {
    if (FSize) FThread = std::thread([this, folder] { List(folder); });
  }
  ~TFolderListing() { Stop(); }
  TFolderListing(const TFolderListing&) = delete;
  TFolderListing& operator=(const TFolderListing&) = delete;

  // How many bytes the system gives the folder's listing; nothing when the
  // folder can't be looked at.
  const std::optional<std::int64_t>& Size() const { return FSize; }
  // The names, once all are read; nothing when the folder can't be read.
  std::optional<TFileNames> Take() {
    Join();
    return std::move(FNames);
  }
  void Stop() {
    FStopped = true;
    Join();
  }

private:
  void List(const std::string& folder) {
    try {
      TFileNames names;
      // Some 30 bytes of an ext4 listing per name. Rather a little short: the
      // table's room goes up in doublings, and one too many is megabytes of
      // memory new to the process at a large folder.
      names.Reserve(static_cast<size_t>(std::min<std::int64_t>(*FSize / 32, 1 << 22)));
      const bool read = ForEachFileIn(folder, [&](std::string_view name) {
        names.Add(name);
        return !FStopped;
      });
      if (read && !FStopped) FNames = std::move(names);
    } catch (...) {
      // Without the names, each entry's file is looked at on its own.
    }
  }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }

  std::optional<std::int64_t> FSize;
  std::atomic<bool> FStopped{false};
  std::optional<TFileNames> FNames;
  std::thread FThread; // last: it starts once the rest is there
};

// A plain existence test: the cache never looks at size or age. The folder's
// listing is used when reading it is cheaper than a stat per entry: it may
// hold far more files than the catalog has entries.
class TCacheTest {
public:
  TCacheTest(const std::string& folder, int entries, TFolderListing& listing) : FFolder(folder) {
    const auto& size = listing.Size();
    if (!size || entries * FolderBytesPerStat < *size) {
      listing.Stop();
      return;
    }
    FNames = listing.Take();
  }
  // Whether the file `name` is in the folder; safe on several threads at once.
  bool Holds(std::string_view name) const {
    if (!FNames || FileNameStart(name) != 0) return FileExists(FFolder + std::string(name)); // in a folder of its own
    return FNames->Contains(name);
  }

private:
  const std::string& FFolder;
  std::optional<TFileNames> FNames;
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

} // namespace

struct TCatalogLoader::TCacheListing : TFolderListing {
  using TFolderListing::TFolderListing;
};

TCatalogLoader::TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath, ILoadProgress* progress)
    : FClient(client), FContentBase(std::move(contentBase)), FTempPath(std::move(tempPath)), FProgress(progress) {}

TCatalogLoader::~TCatalogLoader() = default; // a listing still running is stopped

void TCatalogLoader::LoadCatalog(std::string& stream, TCatalog& info) {
  if (FProgress) FProgress->CatalogLoading();
  // The cache folder is listed while the catalog is fetched and read.
  FCacheListing = std::make_unique<TCacheListing>(FTempPath);
  const TWaitingHook hook(FClient, FProgress);
  FClient.Get(FContentBase + "info.txt", stream);
  info.Load(stream);
}

void TCatalogLoader::AddGamesAndThumbnails(const TCatalog& info, ICatalogView& view) {
  const int n = info.Count();
  const auto entries = static_cast<size_t>(n);
  // The catalog's own work goes on while the folder is listed.
  const std::unique_ptr<TCacheListing> listing =
      FCacheListing ? std::move(FCacheListing) : std::make_unique<TCacheListing>(FTempPath);
  info.Index();
  std::vector<std::string> names(entries);
  ForEachPiece(entries, EntryPiece, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) names[i] = info.Name(static_cast<int>(i));
  });
  const TCacheTest cache(FTempPath, n, *listing);
  // Each entry's cache name is made again where it is needed rather than
  // kept: memory new to the process costs more than the few steps.
  std::vector<char> present(entries);
  ForEachPiece(entries, EntryPiece, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      present[i] = cache.Holds(CacheFileName(ThumbnailName(info.NamedValue(static_cast<int>(i)))));
  });

  std::vector<std::string> addresses, paths; // of the missing thumbnails
  std::vector<int> entryOf;                  // the entry that fetches each
  std::unordered_set<std::string> fetching;  // a later entry with the same file finds it present
  for (int i = 0; i < n; ++i) {
    if (present[static_cast<size_t>(i)]) continue;
    std::string thumbnail = ThumbnailName(info.NamedValue(i));
    std::string cachePath = FTempPath + CacheFileName(thumbnail);
    if (!fetching.insert(cachePath).second) continue;
    addresses.push_back(FContentBase + thumbnail);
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
