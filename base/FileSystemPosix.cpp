/*
 * Answers the file-system calls with one or two POSIX calls each, passing UTF-8 paths through
 * unconverted. No state is kept between calls; failures come back from errno as system-category
 * codes, except where a bool, an empty optional or silence stands for them. Only the cache folder
 * lookup throws.
 */
#include "base/FileSystem.h"

#include "base/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ostrel {

namespace {

// Must be handed the call itself, as in Result(::rename(...)), so that errno is read before
// another call can change it.
std::error_code Result(int r) { return r == 0 ? std::error_code() : std::error_code(errno, std::system_category()); }

} // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ForEachFileIn(const std::string& folder, const std::function<bool(std::string_view name)>& visit) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    // Also drops "." and ".."; where the type is unknown, the look below does.
    if (entry->d_type == DT_DIR) continue;
    // A link counts by what it points to, as for FileExists.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      // Flags of 0 follow links, so a dangling link fails here and is skipped. The name is
      // resolved against the open folder, not the working one.
      if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    }
    if (!visit(entry->d_name)) break;
  }
  ::closedir(dir);
  return true;
}

std::optional<std::int64_t> FolderSize(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::error_code ReplaceFile(const std::string& from, const std::string& to) {
  return Result(::rename(from.c_str(), to.c_str()));
}

std::error_code LinkFile(const std::string& existing, const std::string& name) {
  return Result(::link(existing.c_str(), name.c_str()));
}

std::error_code RemoveFile(const std::string& path) { return Result(::unlink(path.c_str())); }

void RemoveEmptyFolder(const std::string& folder) { ::rmdir(folder.c_str()); }

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::error_code CanWriteIn(const std::string& folder) {
  // Adding a name needs search permission as well as write; AT_EACCESS asks for the effective
  // user, not the real one.
  if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  return {errno, std::system_category()};
}

std::error_code MakePrivateFolders(const std::string& path) {
  std::filesystem::path done;
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    done /= part;
    // For "/a/b" this tries "/", "/a", then "/a/b". EEXIST also comes back for a plain file, hence
    // the stat after the loop.
    if (::mkdir(done.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {ENOTDIR, std::system_category()};
  return {};
}

std::string UserCacheBase() {
  // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules say.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, and the password database is asked instead.
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user && user->pw_dir ? user->pw_dir : nullptr;
  }
  if (!home || !*home) throw EFileError("Cannot find the home folder");
  return (std::filesystem::path(home) / ".cache").string();
}

} // namespace ostrel
