#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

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
