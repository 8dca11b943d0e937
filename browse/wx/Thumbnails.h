#pragma once

#include "browse/PictureCache.h"

#include <string>
#include <wx/bitmap.h>

namespace ostrel {

// The thumbnails of the strip and the popup, each file decoded once while it
// stays the same. A file that can't be read or decoded is reported once.
class TThumbnails {
public:
  TThumbnails();

  // nullptr when the file can't be read or decoded.
  const wxBitmap* Get(const std::string& path) { return FCache.Get(path); }
  // The widest picture decoded so far, at least a cell's picture room.
  int WidestPicture() const { return FWidest; }
  // Raises the errors found since the last call, as one error.
  void RaiseFailures();

private:
  wxBitmap Decode(const std::string& bytes, const std::string& path);

  TPictureCache<wxBitmap> FCache;
  int FWidest = 0;
};

} // namespace ostrel
