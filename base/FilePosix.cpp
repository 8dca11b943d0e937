/*
 * Does the file layer's work with Linux system calls, turning errno into error codes. The static
 * openers go through OpenDescriptor or mkostemp and wrap the descriptor in a TFile, which closes
 * it unless it was only borrowed. Files made with a TFileAccess get their mode set again after
 * creation, since the umask applies to the mode given at creation. A caller that wants a file to
 * appear complete makes it with CreateUnnamed, writes it, waits with one of the sync methods and
 * then calls Name.
 */
#include "base/File.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace ostrel {

namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

std::error_code ErrorOf(int error) { return {error, std::system_category()}; }

// Only the type bits of the mode go into the identity, so a change of permissions leaves the
// status equal. The time is one count of nanoseconds: 2 s and 5 ns become 2000000005.
TFileStatus StatusOf(const struct stat& st) {
  return {true, S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size),
          TFileIdentity({static_cast<std::uint64_t>(st.st_mode & S_IFMT), static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec)})};
}

::mode_t ModeOf(TFileAccess access) {
  switch (access) {
  case TFileAccess::Shared: return 0644;
  case TFileAccess::Private: return 0600;
  case TFileAccess::PrivateProgram: return 0700;
  }
  // Reached only by a value outside the enumeration, which gets access for its user alone.
  return 0600;
}

} // namespace

TFileStatus FileStatus(const std::string& path) {
  struct stat st;
  // lstat, not stat: a link is reported as a link, with Regular false.
  if (::lstat(path.c_str(), &st) != 0) return {};
  return StatusOf(st);
}

bool RemoveFileIfUnchanged(const std::string& path, const TFileStatus& expected) {
  const size_t slash = path.rfind('/');
  // "a/b" splits into "a" and "b", "/b" into "/" and "b", and a bare "b" is looked up in ".". A
  // path that ends in a slash leaves an empty name and is refused below.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // The check and the removal go through one open folder, so a folder
  // renamed or replaced in between can't redirect the removal.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st;
  // The type is tested apart from the comparison, so a folder or link is refused even when
  // `expected` describes it exactly.
  const bool same = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    StatusOf(st) == expected;
  const bool removed = same && ::unlinkat(dir, name.c_str(), 0) == 0;
  ::close(dir);
  return removed;
}

std::size_t MaxOpenFiles() {
  struct rlimit limit;
  // An unlimited or unreadable limit becomes 1024, so callers get a finite number. Otherwise it is
  // the soft limit, the one the kernel enforces.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<std::size_t>(limit.rlim_cur);
}

TFilePermissions TFilePermissions::Program() { return TFilePermissions(0755); }

TFilePermissions TFilePermissions::Of(const std::string& path) {
  struct stat st;
  // The mask drops the set-user-ID, set-group-ID and sticky bits, so they are not passed on to
  // another file.
  return ::stat(path.c_str(), &st) == 0 ? TFilePermissions(st.st_mode & 0777) : Program();
}

TFile::~TFile() {
  if (FHandle != NoHandle && FOwned) ::close(static_cast<int>(FHandle));
}

// The source is left with NoHandle, so its destructor can't close the descriptor that moved here.
TFile::TFile(TFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, NoHandle)), FOwned(other.FOwned) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  // Without this test, assigning a file to itself would close its descriptor and then keep the
  // dead number.
  if (this != &other) {
    if (FHandle != NoHandle && FOwned) ::close(static_cast<int>(FHandle));
    FHandle = std::exchange(other.FHandle, NoHandle);
    FOwned = other.FOwned;
  }
  return *this;
}

namespace {

// A descriptor, or -1 with `error` set. Never inherited by a started program.
int OpenDescriptor(const std::string& path, int flags, ::mode_t mode, std::error_code& error) {
  // The flag is set in the open itself, so a program started by another thread at that moment
  // can't inherit the descriptor. `mode` counts only when the flags create a file.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  error = fd < 0 ? LastError() : std::error_code();
  return fd;
}

} // namespace

TFile TFile::OpenRead(const std::string& path, std::error_code& error) {
  // A failed open gives -1, which is NoHandle: the result is then a file that is not open, with
  // the reason in `error`.
  return TFile(OpenDescriptor(path, O_RDONLY, 0, error));
}

TFile TFile::OpenReadWrite(const std::string& path, std::error_code& error) {
  return TFile(OpenDescriptor(path, O_RDWR, 0, error));
}

TFile TFile::OpenRegular(const std::string& path, TFileStatus& status, std::error_code& error) {
  // O_NONBLOCK: a pipe in the file's place must not hang the caller.
  TFile file(OpenDescriptor(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, error));
  // With O_NOFOLLOW a link as the last part of the path fails as ELOOP; callers get the same error
  // for it as for a folder or pipe.
  if (error == std::errc::too_many_symbolic_link_levels) error = NotRegularFile();
  if (error) return file;
  // The status comes from the descriptor, not from the path again, so it describes the very file
  // that will be read. Returning an empty TFile lets `file` close what was opened.
  if ((error = file.Status(status))) return TFile();
  if (!status.Regular) {
    error = NotRegularFile();
    return TFile();
  }
  return file;
}

TFile TFile::CreateNew(const std::string& path, TFileAccess access, std::error_code& error) {
  const ::mode_t mode = ModeOf(access);
  // O_EXCL makes the check for an existing name and the creation one step; a dangling link counts
  // as existing too.
  TFile file(OpenDescriptor(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, error));
  if (error) return file;
  // The umask may have taken bits away.
  if ((error = file.SetPermissions(TFilePermissions(mode)))) return TFile();
  return file;
}

TFile TFile::CreateOrTruncate(const std::string& path, std::error_code& error) {
  // The umask is left to act here: 022 turns 0666 into 0644. An existing file keeps its
  // permissions.
  return TFile(OpenDescriptor(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, error));
}

TFile TFile::OpenAppend(const std::string& path, std::error_code& error) {
  // With O_APPEND the kernel moves to the end as part of each write, so appending processes don't
  // overwrite each other.
  return TFile(OpenDescriptor(path, O_WRONLY | O_CREAT | O_APPEND, 0644, error));
}

TFile TFile::CreateTemporary(const std::string& folder, TFileAccess access, std::string& path, std::error_code& error) {
  path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += ".ostrel-XXXXXX";
  // mkostemp writes the chosen characters over the six X's in `path` itself, which is how the
  // caller learns the name.
  TFile file(::mkostemp(path.data(), O_CLOEXEC));
  error = file.IsOpen() ? std::error_code() : LastError();
  // Should this fail, the file keeps mkstemp's 0600: only others lose the read.
  if (file.IsOpen() && access != TFileAccess::Private) ::fchmod(static_cast<int>(file.FHandle), ModeOf(access));
  return file;
}

TFile TFile::CreateUnnamed(const std::string& folder, TFileAccess access, std::error_code& error) {
#ifdef O_TMPFILE
  const ::mode_t mode = ModeOf(access);
  // O_TMPFILE takes the folder, not a file name. O_EXCL must stay out of these flags: with it the
  // file could never be given a name.
  TFile file(OpenDescriptor(folder.empty() ? "." : folder, O_TMPFILE | O_WRONLY, mode, error));
  if (error) return file;
  // The umask may have taken bits away.
  if ((error = file.SetPermissions(TFilePermissions(mode)))) return TFile();
  return file;
#else
  (void)folder, (void)access;
  error = ErrorOf(EOPNOTSUPP);
  return TFile();
#endif
}

// Not owned, so neither the destructor nor Close closes the process's descriptor.
TFile TFile::StandardOutput() { return TFile(STDOUT_FILENO, false); }

bool TFile::IsOpen() const { return FHandle != NoHandle; }

std::size_t TFile::Read(void* data, std::size_t size, std::error_code& error) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(FHandle), data, size);
    // A signal came before any byte was read; nothing is lost by asking again.
    if (n < 0 && errno == EINTR) continue;
    error = n < 0 ? LastError() : std::error_code();
    // A return of 0 means the end only when `error` is empty. Fewer bytes than asked for is no
    // sign of the end.
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
}

std::error_code TFile::ReadAt(void* data, std::size_t size, std::uint64_t offset) {
  auto* at = static_cast<unsigned char*>(data);
  while (size > 0) {
    // pread leaves the file's position alone. It may give less than asked: of 10 bytes at 100, a
    // first answer of 4 leaves 6 to read at 104.
    const ssize_t n = ::pread(static_cast<int>(FHandle), at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return ErrorOf(EIO); // the file got shorter while it was read
    at += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::error_code TFile::Write(const void* data, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // One call may take only part of the bytes, so the loop goes on from where it stopped. After a
    // failure, the earlier parts are already in the file.
    const ssize_t n = ::write(static_cast<int>(FHandle), at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    // A count of 0 sets no errno; without an error of its own here the loop could spin for ever.
    if (n == 0) return ErrorOf(ENOSPC);
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code TFile::WriteAt(const void* data, std::size_t size, std::uint64_t offset) {
  const auto* at = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // Like ReadAt, this doesn't move the position. On Linux a file opened with O_APPEND takes the
    // bytes at its end, whatever the offset.
    const ssize_t n = ::pwrite(static_cast<int>(FHandle), at, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return ErrorOf(EIO);
    at += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::error_code TFile::Truncate(std::uint64_t size) {
  // The position stays where it was, and bytes gained by extending read as zeros.
  return ::ftruncate(static_cast<int>(FHandle), static_cast<off_t>(size)) == 0 ? std::error_code() : LastError();
}

std::error_code TFile::Status(TFileStatus& status) const {
  struct stat st;
  // On failure `status` keeps what the caller had in it.
  if (::fstat(static_cast<int>(FHandle), &st) != 0) return LastError();
  status = StatusOf(st);
  return {};
}

std::error_code TFile::SetPermissions(TFilePermissions permissions) {
  return ::fchmod(static_cast<int>(FHandle), permissions.FBits) == 0 ? std::error_code() : LastError();
}

std::error_code TFile::Sync() { return ::fsync(static_cast<int>(FHandle)) == 0 ? std::error_code() : LastError(); }

std::error_code TFile::SyncData() {
  // fdatasync may leave out details such as the modification time, but not a new size, which
  // reading the bytes back needs.
  return ::fdatasync(static_cast<int>(FHandle)) == 0 ? std::error_code() : LastError();
}

// A length of 0 means up to the end of the file. The result is dropped because this is only a head
// start: the later wait reports failures.
void TFile::StartWriting() { ::sync_file_range(static_cast<int>(FHandle), 0, 0, SYNC_FILE_RANGE_WRITE); }

namespace {

// File systems that record a file's new blocks and size in their log before
// the file's bytes count as written, write the log in order and flush the
// disk's cache before each commit of it (ext4 shares its number with ext3).
bool LogsInOrder(int fd) {
  struct statfs fs;
  // When the file system can't be identified, WaitWritten takes the slower way.
  if (::fstatfs(fd, &fs) != 0) return false;
  // The Btrfs number has its top bit set, which a signed 32-bit field would hold as negative; the
  // cast makes it match.
  switch (static_cast<unsigned long>(fs.f_type)) {
  case 0xEF53:     // ext4, ext3
  case 0x58465342: // XFS
  case 0x9123683E: // Btrfs
    return true;
  default:
    return false;
  }
}

} // namespace

std::error_code TFile::WaitWritten() {
  const int fd = static_cast<int>(FHandle);
  // Elsewhere (a network file system, one without a log) only a wait for
  // the whole file keeps the order.
  if (!LogsInOrder(fd)) return SyncData();
  // Waits for writes already under way, starts the remaining ones and waits for those. It commits
  // no log and flushes no disk cache itself, hence the test of the file system first.
  constexpr unsigned int all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  return ::sync_file_range(fd, 0, 0, all) == 0 ? std::error_code() : LastError();
}

std::error_code TFile::Name(const std::string& path) {
  const int fd = static_cast<int>(FHandle);
  // By the descriptor itself where the system lets this process (newer
  // systems do for a file it opened, older ones for administrators only);
  // else through the process's view of its own descriptors, a longer way.
  static std::atomic<bool> byDescriptor{true};
  // Shared by all files and threads of the process: once the direct way is refused, later calls
  // skip it.
  if (byDescriptor) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return {};
    // These two can mean that the direct way isn't allowed. Another error, such as a name already
    // taken, would come back the second way too, so it is final.
    if (errno != ENOENT && errno != EPERM) return LastError();
    byDescriptor = false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // AT_SYMLINK_FOLLOW is needed: the /proc entry is a link, and it is the open file behind it that
  // must get the name.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return LastError();
}

// The lock belongs to the open file, not the process, so a second open of the same file in this
// process is refused as well.
bool TFile::TryLock() { return ::flock(static_cast<int>(FHandle), LOCK_EX | LOCK_NB) == 0; }

std::error_code TFile::Close() {
  if (FHandle == NoHandle) return {};
  // The handle is given up before closing, even if that fails: closing the number again later
  // could hit a file opened since.
  const int fd = static_cast<int>(std::exchange(FHandle, NoHandle));
  if (!FOwned) return {};
  return ::close(fd) == 0 ? std::error_code() : LastError();
}

} // namespace ostrel
