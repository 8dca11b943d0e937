#include "browse/CacheFile.h"

#include "base/Errors.h"
#include "base/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

TFileStatus StatusOf(const struct stat& st) {
  return {true,
          static_cast<std::uint32_t>(st.st_mode & S_IFMT),
          static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

[[noreturn]] void CannotOpen(const std::string& path, const char* cause) {
  throw EFileError("Cannot open file \"" + path + "\". " + cause);
}

} // namespace

TFileStatus FileStatus(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return StatusOf(st);
}

TFileContent ReadCacheFile(const std::string& path) {
  // O_NONBLOCK: a pipe in the cache's place must not hang the window.
  const TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) CannotOpen(path, errno == ELOOP ? "Not a regular file" : std::strerror(errno));
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) CannotOpen(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) CannotOpen(path, "Not a regular file");

  TFileContent content{{}, StatusOf(st)};
  content.Bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    if (n == 0) break;
    content.Bytes.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

bool RemoveBrokenCacheFile(const std::string& path, const TFileStatus& read) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return false;
  struct stat st;
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  // The whole status: a freed inode number is often given to the next file.
  if (StatusOf(st) != read) return false;
  return ::unlinkat(dir.Get(), name.c_str(), 0) == 0;
}

} // namespace ostrel
