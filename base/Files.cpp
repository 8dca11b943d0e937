#include "base/Files.h"

#include "base/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

std::string CannotCreate(const std::string& path, int error) {
  return "Cannot create file \"" + path + "\". " + std::strerror(error);
}

} // namespace

// Closes and, unless kept, removes the temporary file on every path.
class TTempFile {
public:
  explicit TTempFile(std::string name) : FName(std::move(name)) {}
  ~TTempFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FKept) ::unlink(FName.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  bool Open() {
    FFd = ::mkstemp(FName.data());
    FKept = FFd < 0; // nothing was created
    return FFd >= 0;
  }
  int Fd() const { return FFd; }
  const std::string& Name() const { return FName; }
  int Close() {
    const int r = ::close(FFd);
    FFd = -1;
    return r;
  }
  void Keep() { FKept = true; }

private:
  std::string FName;
  int FFd = -1;
  bool FKept = false;
};

namespace {

// A temporary file beside `path` that holds `bytes`, not yet on disk.
std::unique_ptr<TTempFile> WriteTemporary(const std::string& path, std::string_view bytes) {
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Short, so that any name the folder takes has a temporary name too.
  auto temp = std::make_unique<TTempFile>((folder / ".ostrel-XXXXXX").string());
  if (!temp->Open()) throw EFileError(CannotCreate(path, errno));
  ::fchmod(temp->Fd(), 0644);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(temp->Fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EFileError("Stream write error");
    done += static_cast<size_t>(n);
  }
  return temp;
}

} // namespace

namespace {

// The base of the user's cache folders. A relative XDG_CACHE_HOME is ignored,
// as the XDG base directory rules say.
fs::path UserCacheBase() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = ::getpwuid(::getuid());
    home = user && user->pw_dir ? user->pw_dir : nullptr;
  }
  if (!home || !*home) throw EFileError("Cannot find the home folder");
  return fs::path(home) / ".cache";
}

// Creates each missing folder of `path` with mode 0700: only its user may
// look into it or plant files there.
void MakePrivateFolders(const fs::path& path) {
  fs::path done;
  for (const fs::path& part : path) {
    done /= part;
    if (::mkdir(done.c_str(), 0700) == 0 || errno == EEXIST) continue;
    throw EFileError("Cannot create folder \"" + path.string() + "\". " + std::strerror(errno));
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EFileError("Cannot create folder \"" + path.string() + "\". " + std::strerror(ENOTDIR));
}

} // namespace

std::string CacheFolder() {
  const fs::path folder = UserCacheBase() / "OstrelGamePlayer";
  MakePrivateFolders(folder);
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  std::string text = (ec ? folder : canonical).string();
  if (text.back() != '/') text += '/';
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::unordered_set<std::string>> FileNamesIn(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::unordered_set<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type == DT_DIR) continue;
    // A link counts by what it points to, as for FileExists.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    }
    names.insert(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::unique_ptr<TTempFile> temp = WriteTemporary(path, bytes);
  // On disk before it gets the real name, so a crash can't leave a short file there.
  if (::fdatasync(temp->Fd()) != 0 || temp->Close() != 0) throw EFileError("Stream write error");
  if (::rename(temp->Name().c_str(), path.c_str()) != 0) throw EFileError(CannotCreate(path, errno));
  temp->Keep();
}

struct TFileBatch::TPending {
  std::unique_ptr<TTempFile> Temp;
  std::string Path;
};

TFileBatch::TFileBatch() = default;
TFileBatch::~TFileBatch() = default;

void TFileBatch::Add(const std::string& path, std::string_view bytes) {
  if (FFailed) throw EFileError("Stream write error"); // nothing after a failure is put in place
  std::unique_ptr<TTempFile> temp = WriteTemporary(path, bytes);
  // The disk starts on it now, so that the wait in Commit finds it done.
  ::sync_file_range(temp->Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  FPending.push_back({std::move(temp), path});
  if (FPending.size() >= Window) Commit();
}

void TFileBatch::Commit() {
  if (FFailed) return;
  // Every file on disk before any gets its name: after the first wait the
  // others find their data written and the file system's log committed, where
  // a wait then a rename, file by file, would commit the log once a file.
  size_t synced = 0;
  while (synced < FPending.size() && ::fdatasync(FPending[synced].Temp->Fd()) == 0 && FPending[synced].Temp->Close() == 0)
    ++synced;
  for (size_t i = 0; i < synced; ++i, ++FPlaced) {
    TPending& file = FPending[i];
    if (::rename(file.Temp->Name().c_str(), file.Path.c_str()) != 0) {
      const EFileError error(CannotCreate(file.Path, errno));
      FFailed = true;
      FPending.clear();
      throw error;
    }
    file.Temp->Keep();
  }
  const bool complete = synced == FPending.size();
  FPending.clear();
  if (!complete) {
    FFailed = true;
    throw EFileError("Stream write error");
  }
}

std::string ReadFile(const std::string& path) {
  const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

TFd::~TFd() {
  if (FFd >= 0) ::close(FFd);
}

int TFd::Close() {
  const int r = ::close(FFd);
  FFd = -1;
  return r;
}

} // namespace ostrel
