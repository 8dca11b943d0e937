#pragma once

// Whole files over the platform layer (base/File.h, base/FileSystem.h).
#include "base/FileSystem.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The thumbnail cache's folder, the user's own: $XDG_CACHE_HOME/OstrelGamePlayer
// (by default ~/.cache/OstrelGamePlayer), made with mode 0700 when missing,
// in canonical form, ending in "/". Raises "Cannot create folder "<path>". <cause>".
std::string CacheFolder();

// Creates or replaces the file at `path` with `bytes`. The bytes go to a
// temporary file in the same folder that is renamed into place, so the path
// never holds a partly written file, whoever else writes it at the same time.
// Raises "Cannot create file "<path>". <cause>" or "Stream write error".
void WriteFileAtomically(const std::string& path, std::string_view bytes);

class TTempFile;

// Files written one after another and put in place in the order written,
// each as WriteFileAtomically puts it, for far less than a wait on the disk
// per file: each file's bytes go to a temporary file that the disk starts
// writing at once, and a few hundred at a time are waited for together, with
// one wait for the disk's cache for them all, and then renamed into place.
// Whatever is not in place when the batch ends is removed.
class TFileBatch {
public:
  TFileBatch();
  ~TFileBatch();
  TFileBatch(const TFileBatch&) = delete;
  TFileBatch& operator=(const TFileBatch&) = delete;

  // Writes the file for `path`; raises as WriteFileAtomically does, and then
  // nothing of this file is kept. May put earlier files in place, and raise
  // for one of them as Commit does.
  void Add(const std::string& path, std::string_view bytes);
  // Puts every file added in place. At the first that can't be, raises; it
  // and all after it stay out, then and from any later call.
  void Commit();
  // How many files are in place: those before the first failure.
  size_t Placed() const { return FPlaced; }
  // Files waited for together: open files stay far below the usual limit
  // of a process, and the first files are in place early.
  static constexpr size_t Window = 256;

private:
  struct TPending;
  std::vector<TPending> FPending;
  size_t FPlaced = 0;
  bool FFailed = false;
};

// The whole file; raises "Cannot open file "<path>". <cause>" or
// "Cannot read file "<path>". <cause>".
std::string ReadFile(const std::string& path);

} // namespace ostrel
