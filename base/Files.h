#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ostrel {

// The thumbnail cache's folder, the user's own: $XDG_CACHE_HOME/OstrelGamePlayer
// (by default ~/.cache/OstrelGamePlayer), made with mode 0700 when missing,
// in canonical form, ending in "/". Raises "Cannot create folder "<path>". <cause>".
std::string CacheFolder();

// True for anything but a folder at `path` (a zero-byte file counts).
bool FileExists(const std::string& path);

// The names in `folder` for which FileExists holds, from one read of the
// folder; nothing when it can't be read.
std::optional<std::unordered_set<std::string>> FileNamesIn(const std::string& folder);

// Creates or replaces the file at `path` with `bytes`. The bytes go to a
// temporary file in the same folder that is renamed into place, so the path
// never holds a partly written file, whoever else writes it at the same time.
// Raises "Cannot create file "<path>". <cause>" or "Stream write error".
void WriteFileAtomically(const std::string& path, std::string_view bytes);

class TTempFile;

// Files written one after another and put in place in the order written,
// each as WriteFileAtomically puts it, for far less than a wait on the disk
// per file: each file's bytes go to a temporary file that the disk starts
// writing at once, and a few dozen at a time are waited for together and then
// renamed into place. Whatever is not in place when the batch ends is removed.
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
  // Files waited for together: open files are few, and the first files are
  // in place early.
  static constexpr size_t Window = 64;

private:
  struct TPending;
  std::vector<TPending> FPending;
  size_t FPlaced = 0;
  bool FFailed = false;
};

// The whole file; raises "Cannot open file "<path>". <cause>".
std::string ReadFile(const std::string& path);

// An open file descriptor, closed on every path out of its scope.
class TFd {
public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd();
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Closes it now, for a caller that must know whether the close failed
  // (a written file's last error can come from close).
  int Close();

private:
  int FFd;
};

} // namespace ostrel
