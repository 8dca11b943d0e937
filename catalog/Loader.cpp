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
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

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

// One of the client's hooks set for the time of one step.
class THook {
public:
  THook(std::function<void()>& hook, std::function<void()> value) : FHook(hook), FSaved(std::exchange(hook, std::move(value))) {}
  ~THook() { FHook = std::move(FSaved); }
  THook(const THook&) = delete;
  THook& operator=(const THook&) = delete;

private:
  std::function<void()>& FHook;
  std::function<void()> FSaved;
};

// The progress hears of the client's waits for the time of one step.
class TWaitingHook : THook {
public:
  TWaitingHook(THttpClient& client, ILoadProgress* progress)
      : THook(client.Waiting, progress ? std::function<void()>([progress] { progress->StillWaiting(); }) : client.Waiting) {}
};

// The pictures of a run, written into their cache files in order while
// later answers are still coming: one thread writes the files' bytes, the
// other puts each in place, for a noted batch; a batch without a note does
// all on the second.
class TCacheWriter {
public:
  // Makes `batch` first, on the writing thread: the note of a noted batch is
  // written while the first answer is on its way.
  TCacheWriter(std::unique_ptr<TFileBatch>& batch, std::function<std::unique_ptr<TFileBatch>()> make,
               const std::vector<std::string>& paths)
      : FBatch(batch), FPaths(paths), FWriting([this, make = std::move(make)] { Write(make); }),
        FPlacing([this] { Place(); }) {}
  ~TCacheWriter() { Finish(); }
  TCacheWriter(const TCacheWriter&) = delete;
  TCacheWriter& operator=(const TCacheWriter&) = delete;

  // Raises the first failure of a picture before, so that the run stops.
  void Put(size_t k, std::string& picture) {
    const std::lock_guard lock(FMutex);
    if (FFailure) std::rethrow_exception(FFailure);
    FPictures.emplace_back(k, std::move(picture));
    ++FPut;
    FChanged.notify_all();
  }
  // Pictures written so far, as a batch's Add counts them, from the first on.
  size_t Done() {
    const std::lock_guard lock(FMutex);
    return FDone;
  }
  // Once every picture put so far is written, or one could not be: for a
  // wait for the server, so that a server slower than the disk sees each
  // picture counted as it comes, as if written at once.
  size_t CaughtUp() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FDone == FPut || FFailure; });
    return FDone;
  }
  // Once every picture put is in place: the first failure, or none. The
  // batch is the caller's again.
  std::exception_ptr Finish() {
    {
      const std::lock_guard lock(FMutex);
      FClosed = true;
      FChanged.notify_all();
    }
    if (FWriting.joinable()) FWriting.join();
    if (FPlacing.joinable()) FPlacing.join();
    return FFailure;
  }

private:
  // A picture on its way into the cache: its bytes written, or still to be,
  // or the failure of its writing.
  struct TPicture {
    size_t K;
    std::optional<TFileBatch::TWritten> Written;
    std::string Picture;
    std::exception_ptr Failure;
  };

  void Write(const std::function<std::unique_ptr<TFileBatch>()>& make) {
    std::unique_ptr<TFileBatch> batch;
    std::exception_ptr failure;
    try {
      batch = make();
    } catch (...) {
      failure = std::current_exception();
    }
    const bool noted = batch && batch->Noted();
    {
      const std::lock_guard lock(FMutex);
      FBatch = std::move(batch);
      if (failure) FFailure = failure;
      FMade = true;
      FChanged.notify_all();
    }
    bool preparing = noted;
    for (;;) {
      std::unique_lock lock(FMutex);
      if (preparing && FPictures.empty() && !FClosed && !FFailure) {
        // The wait for the pictures makes their files.
        lock.unlock();
        preparing = FBatch->Prepare();
        continue;
      }
      FChanged.wait(lock, [this] { return FClosed || !FPictures.empty(); });
      if (FPictures.empty()) break;
      auto [k, picture] = std::move(FPictures.front());
      FPictures.pop_front();
      if (FFailure) continue; // nothing after a failure goes in place
      TPicture file{k, std::nullopt, {}, nullptr};
      if (noted) {
        lock.unlock();
        try {
          file.Written.emplace(FBatch->Write(FPaths[k], picture));
        } catch (...) {
          file.Failure = std::current_exception();
        }
        lock.lock();
      } else {
        file.Picture = std::move(picture);
      }
      FWritten.push_back(std::move(file));
      FChanged.notify_all();
    }
    const std::lock_guard lock(FMutex);
    FWrittenAll = true;
    FChanged.notify_all();
  }

  void Place() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FMade; });
    for (;;) {
      FChanged.wait(lock, [this] { return FWrittenAll || !FWritten.empty(); });
      if (FWritten.empty()) return;
      TPicture file = std::move(FWritten.front());
      FWritten.pop_front();
      if (FFailure) continue;
      lock.unlock();
      std::exception_ptr failure = file.Failure;
      if (!failure) {
        try {
          if (file.Written)
            FBatch->Place(std::move(*file.Written));
          else
            FBatch->Add(FPaths[file.K], file.Picture);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      lock.lock();
      if (failure)
        FFailure = failure;
      else
        ++FDone;
      FChanged.notify_all();
    }
  }

  std::unique_ptr<TFileBatch>& FBatch;
  const std::vector<std::string>& FPaths;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::pair<size_t, std::string>> FPictures; // put, to be written
  std::deque<TPicture> FWritten;                            // to be put in place
  bool FMade = false, FClosed = false, FWrittenAll = false;
  std::exception_ptr FFailure; // the first, in the files' order
  size_t FPut = 0, FDone = 0;
  std::thread FWriting, FPlacing; // last: they start once the rest is there
};

// The missing thumbnails into their cache files, pipelined. Files go in
// place in order, so those before the first failure are the ones in place.
class TThumbnailRun {
public:
  TThumbnailRun(THttpClient& client, ILoadProgress* progress, const std::string& folder,
                const std::vector<std::string>& addresses, const std::vector<std::string>& names,
                const std::vector<std::string>& paths)
      : FClient(client), FProgress(progress), FFolder(folder), FAddresses(addresses), FNames(names), FPaths(paths) {}

  // The first failure, or none.
  std::exception_ptr Run() {
    if (FAddresses.empty()) return nullptr;
    std::exception_ptr failure;
    try {
      TCacheWriter writer(FFiles, [this] { return NewBatch(); }, FPaths);
      try {
        const THook idle(FClient.Idle, [&] { ReportUpTo(writer.CaughtUp()); });
        FClient.GetPipelined(
            FAddresses,
            [&](size_t k, std::string& picture) {
              writer.Put(k, picture);
              ReportUpTo(writer.Done());
            },
            MaxThumbnailBody, [this](size_t k) { FWithdrawn.push_back(k); },
            [this] { ReportUpTo(0); }); // painted while the server answers
      } catch (const EUnaskedAnswer&) {
        // Any picture of the run may be another entry's: none is kept, and
        // each is asked for again on its own.
        writer.Finish();
        Discard();
        return OneAtATime();
      } catch (...) {
        failure = std::current_exception();
      }
      // A picture that could not be written comes before the failure that
      // stopped the run, if any.
      if (const std::exception_ptr written = writer.Finish()) failure = written;
      ReportUpTo(writer.Done());
    } catch (...) {
      failure = std::current_exception();
    }
    return Finish(failure);
  }

  // Files in place, from the first on.
  size_t Placed() const { return FFiles ? FFiles->Placed() : 0; }

  // The files' bytes are waited for once start-up no longer waits for them.
  std::unique_ptr<TFileBatch> TakeBatch() { return std::move(FFiles); }

private:
  std::unique_ptr<TFileBatch> NewBatch() const { return std::make_unique<TFileBatch>(FFolder, FNames); }

  std::exception_ptr OneAtATime() {
    std::exception_ptr failure;
    FClient.Disconnect(); // a new connection, where no answer is due
    try {
      std::string picture;
      for (size_t k = 0; k < FAddresses.size(); ++k) {
        picture.clear();
        FClient.Get(FAddresses[k], picture, MaxThumbnailBody);
        FFiles->Add(FPaths[k], picture);
        ReportUpTo(k + 1);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    return Finish(failure);
  }

  // Each count once, in order, from 0 of N on.
  void ReportUpTo(size_t done) {
    if (!FProgress) return;
    for (; FReported < static_cast<long long>(done) || FReported < 0; ++FReported)
      FProgress->PicturesLoading(static_cast<int>(FReported + 1), static_cast<int>(FAddresses.size()));
  }

  // The pictures before a failure go in place; a file that can't is the
  // first failure then. A withdrawn picture goes again.
  std::exception_ptr Finish(std::exception_ptr failure) {
    if (FFiles) {
      try {
        FFiles->Commit();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    ReportUpTo(Placed());
    for (const size_t k : FWithdrawn)
      if (k < Placed()) Remove(FPaths[k]);
    return failure;
  }

  // Nothing of the run stays: the files in place are removed, those still
  // pending are dropped with their batch.
  void Discard() {
    const size_t placed = Placed();
    std::unique_ptr<TFileBatch> old = std::exchange(FFiles, NewBatch()); // noted again before any is removed
    old.reset();
    for (size_t k = 0; k < placed; ++k) Remove(FPaths[k]);
    FWithdrawn.clear();
  }

  // A file that can't be removed is fetched again over it all the same.
  static void Remove(const std::string& path) { RemoveFile(path); }

  THttpClient& FClient;
  ILoadProgress* FProgress;
  const std::string& FFolder;
  const std::vector<std::string>& FAddresses;
  const std::vector<std::string>& FNames;
  const std::vector<std::string>& FPaths;
  std::unique_ptr<TFileBatch> FFiles;
  std::vector<size_t> FWithdrawn;
  long long FReported = -1; // the last count reported
};

} // namespace

// What a start that ended before its files were on the disk left may be
// torn: gone before the folder is looked at.
struct TCatalogLoader::TCacheListing : TFolderListing {
  explicit TCacheListing(const std::string& folder) : TFolderListing((RemoveUnsettledFiles(folder), folder)) {}
};

TCatalogLoader::TCatalogLoader(THttpClient& client, std::string contentBase, std::string tempPath, ILoadProgress* progress)
    : FClient(client), FContentBase(std::move(contentBase)), FTempPath(std::move(tempPath)), FProgress(progress) {}

TCatalogLoader::~TCatalogLoader() {
  // A listing still running is stopped; the cache files are waited for.
  if (FSettling.joinable()) FSettling.join();
}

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

  std::vector<std::string> addresses, cacheNames, paths; // of the missing thumbnails
  std::vector<int> entryOf;                  // the entry that fetches each
  std::unordered_set<std::string> fetching;  // a later entry with the same file finds it present
  for (int i = 0; i < n; ++i) {
    if (present[static_cast<size_t>(i)]) continue;
    std::string thumbnail = ThumbnailName(info.NamedValue(i));
    std::string name = CacheFileName(thumbnail);
    std::string cachePath = FTempPath + name;
    if (!fetching.insert(cachePath).second) continue;
    addresses.push_back(FContentBase + thumbnail);
    cacheNames.push_back(std::move(name));
    paths.push_back(std::move(cachePath));
    entryOf.push_back(i);
  }

  TThumbnailRun run(FClient, FProgress, FTempPath, addresses, cacheNames, paths);
  std::exception_ptr failure;
  {
    const TWaitingHook hook(FClient, FProgress);
    failure = run.Run();
  }
  const size_t placed = run.Placed();
  Settle(run.TakeBatch());
  if (failure) {
    // As if entry by entry: the rows up to the failing one, the strip's
    // width once an entry came through.
    const int failing = placed < entryOf.size() ? entryOf[placed] : n - 1;
    names.resize(static_cast<size_t>(failing) + 1);
    view.AddGames(std::move(names));
    if (failing > 0) view.SetStripEntries(n);
    std::rethrow_exception(failure);
  }
  view.AddGames(std::move(names));
  if (n > 0) view.SetStripEntries(n);
}

void TCatalogLoader::SelectFirstGame(ICatalogView& view) { view.SelectFirstGame(); }

void TCatalogLoader::Settle(std::unique_ptr<TFileBatch> batch) {
  if (FSettling.joinable()) FSettling.join();
  if (!batch || !batch->Noted()) return;
  FSettling = std::thread([batch = std::move(batch)] { batch->Settle(); });
}

} // namespace ostrel
