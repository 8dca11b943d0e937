#pragma once

#include "browse/PictureCache.h"

#include <memory>
#include <string>
#include <wx/bitmap.h>
#include <wx/fswatcher.h>

namespace ostrel {

// The thumbnails of the strip and the popup, each file decoded once while it
// stays the same. A file that can't be read or decoded is reported once.
// While the cache folder is watched, drawing a held picture costs no system
// call: the watcher says which files changed.
class TThumbnails {
public:
  TThumbnails();
  ~TThumbnails();

  // Starts watching the cache folder (ending in "/"), once; it needs a
  // running event loop, so until one runs every file's status is looked at.
  void Watch(const std::string& folder);
  // Whether Watch went ahead once, with a watch or without one.
  bool WatchBegun() const { return FWatcher != nullptr; }

  // nullptr when the file can't be read or decoded.
  const wxBitmap* Get(const std::string& path) { return FCache.Get(path); }
  // The widest picture decoded so far, at least a cell's picture room.
  int WidestPicture() const { return FWidest; }
  // Raises the errors found since the last call, as one error.
  void RaiseFailures();

private:
  wxBitmap Decode(const std::string& bytes, const std::string& path);
  void FolderChanged(wxFileSystemWatcherEvent& event);

  TPictureCache<wxBitmap> FCache;
  std::unique_ptr<wxFileSystemWatcher> FWatcher;
  std::string FFolder;
  int FWidest = 0;
};

} // namespace ostrel
