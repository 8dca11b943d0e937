#pragma once

#include "browse/CacheFile.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

// Decoded thumbnails by cache path. A file is read and decoded again only
// when its status changed (size, time, another file, gone). Unwatched, the
// status is looked at every time a picture is asked for; watched, only when
// the folder's watcher said the file changed (Changed), so a paint makes no
// system call at all. A file that can't be read or decoded is reported once
// per status, and again only after it changed; one that is missing from the
// first look on is not reported until it appears. A file that was read but
// is no picture is removed, so that the next start fetches it again, and
// its report says so. At most `capacity` pictures are held; the least
// recently drawn go first.
template <class TPicture>
class TPictureCache {
public:
  // Raises an exception whose what() is the user's text when `bytes` are
  // not a picture.
  using TDecoder = std::function<TPicture(const std::string& bytes, const std::string& path)>;

  explicit TPictureCache(TDecoder decoder, std::size_t capacity = 512)
      : FDecoder(std::move(decoder)), FCapacity(capacity > 0 ? capacity : 1) {}

  // The picture of the file at `path`; nullptr when it can't be read or decoded.
  const TPicture* Get(const std::string& path);

  // The errors found since the last call, in the order found.
  std::vector<std::string> TakeFailures() { return std::exchange(FFailures, {}); }

  void Clear() {
    FEntries.clear();
    FHeld.clear();
  }

  // Whether a watcher reports every change of the folder's files.
  void SetWatched(bool watched) {
    FWatched = watched;
    ChangedAll();
  }
  // The watcher saw the file at `path` change: its status is looked at again.
  void Changed(const std::string& path) {
    if (const auto at = FEntries.find(path); at != FEntries.end()) at->second.Stale = true;
  }
  // The watcher lost track (an overflow): every status is looked at again.
  void ChangedAll() {
    for (auto& [path, entry] : FEntries) entry.Stale = true;
  }

private:
  struct TEntry;
  using TUse = typename std::list<TEntry*>::iterator;
  struct TEntry {
    TFileStatus Status;
    std::optional<TPicture> Picture;
    bool Failed = false;
    bool Stale = false; // watched: the watcher saw it change since its status was taken
    TUse Use{};
  };

  void Drop(TEntry& entry) {
    if (!entry.Picture) return;
    FHeld.erase(entry.Use);
    entry.Picture.reset();
  }

  TDecoder FDecoder;
  std::size_t FCapacity;
  std::unordered_map<std::string, TEntry> FEntries;
  std::list<TEntry*> FHeld; // entries with a picture, most recently drawn first
  std::vector<std::string> FFailures;
  bool FWatched = false;
};

template <class TPicture>
const TPicture* TPictureCache<TPicture>::Get(const std::string& path) {
  auto [at, added] = FEntries.try_emplace(path);
  TEntry& entry = at->second;
  if (!added && FWatched && !entry.Stale) {
    if (entry.Failed) return nullptr;
    if (entry.Picture) {
      FHeld.splice(FHeld.begin(), FHeld, entry.Use);
      return &*entry.Picture;
    }
  }
  const TFileStatus now = FileStatus(path);
  entry.Stale = false;
  if (!added && entry.Status == now) {
    if (entry.Failed) return nullptr;
    if (entry.Picture) {
      FHeld.splice(FHeld.begin(), FHeld, entry.Use);
      return &*entry.Picture;
    }
  }
  Drop(entry);
  entry.Status = now;
  entry.Failed = true;
  // Never there since the program started: start-up stopped before fetching
  // it and has said why already. A file that goes away later is reported.
  if (added && !now.Exists) return nullptr;
  TFileContent content;
  try {
    content = ReadCacheFile(path);
  } catch (const std::exception& e) {
    FFailures.emplace_back(e.what());
    return nullptr;
  }
  entry.Status = content.Status; // the file that was read, should it have changed since
  try {
    entry.Picture.emplace(FDecoder(content.Bytes, path));
  } catch (const std::exception& e) {
    std::string message = e.what();
    // Only the file that was read goes, never one put in its place since.
    if (RemoveFileIfUnchanged(path, content.Status)) {
      // Gone by our own hand: its absence is no news.
      entry.Status = TFileStatus{};
      message += message.ends_with('.') ? " " : ". ";
      message += "It will be fetched again at the next start.";
    }
    FFailures.push_back(std::move(message));
    return nullptr;
  }
  entry.Failed = false;
  FHeld.push_front(&entry);
  entry.Use = FHeld.begin();
  while (FHeld.size() > FCapacity) Drop(*FHeld.back());
  return &*entry.Picture;
}

} // namespace ostrel
