#include "base/File.h"

#include "base/Wide.h"

#include <aclapi.h>
#include <algorithm>
#include <random>
#include <utility>

namespace ostrel {

namespace {

// What the handle's file is, from the handle itself: volume, file number
// and last write time name one version of one file.
bool StatusOfHandle(HANDLE handle, TFileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  const DWORD attributes = info.dwFileAttributes;
  const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  const bool reparse = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  const std::uint64_t kind = (folder ? 1 : 0) | (reparse ? 2 : 0) | (disk ? 0 : 4);
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  const std::uint64_t written =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  status = {true, !folder && !reparse && disk,
            static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
            TFileIdentity({kind, info.dwVolumeSerialNumber, index, written})};
  return true;
}

// Every handle lets others read, write, rename and delete the file, as
// POSIX does: a reader never stops the updater or the cache.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags, std::error_code& error,
                  SECURITY_ATTRIBUTES* security = nullptr) {
  // Handles are never inherited: the attributes' bInheritHandle is FALSE.
  const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), access, ShareAll, security, disposition,
                                      flags | FILE_ATTRIBUTE_NORMAL, nullptr);
  error = handle == INVALID_HANDLE_VALUE ? LastSystemError() : std::error_code();
  return handle;
}

std::intptr_t Bits(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

HANDLE HandleOf(std::intptr_t bits) { return reinterpret_cast<HANDLE>(bits); }

} // namespace

TFileStatus FileStatus(const std::string& path) {
  std::error_code error;
  // The reparse point itself, never what it points to.
  const HANDLE handle = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, error);
  if (error) return {};
  TFileStatus status;
  const bool ok = StatusOfHandle(handle, status);
  ::CloseHandle(handle);
  return ok ? status : TFileStatus();
}

bool RemoveFileIfUnchanged(const std::string& path, const TFileStatus& expected) {
  std::error_code error;
  // The check and the removal go through one handle of the file itself, so
  // a file put in its place in between is never the one removed.
  const HANDLE handle = OpenHandle(path, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, error);
  if (error) return false;
  TFileStatus status;
  bool removed = false;
  if (StatusOfHandle(handle, status) && status.Regular && status == expected) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    removed = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(handle);
  return removed;
}

// On Windows the bits say only whether the file keeps a private access list
// (1) or takes the folder's, as a program beside the others does (0).
TFilePermissions TFilePermissions::Program() { return TFilePermissions(0); }

TFilePermissions TFilePermissions::Of(const std::string&) { return Program(); }

TFile::~TFile() {
  if (FHandle != NoHandle && FOwned) ::CloseHandle(HandleOf(FHandle));
}

TFile::TFile(TFile&& other) noexcept
    : FHandle(std::exchange(other.FHandle, NoHandle)), FOwned(other.FOwned) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    if (FHandle != NoHandle && FOwned) ::CloseHandle(HandleOf(FHandle));
    FHandle = std::exchange(other.FHandle, NoHandle);
    FOwned = other.FOwned;
  }
  return *this;
}

TFile TFile::OpenRead(const std::string& path, std::error_code& error) {
  return TFile(Bits(OpenHandle(path, GENERIC_READ, OPEN_EXISTING, 0, error)));
}

TFile TFile::OpenReadWrite(const std::string& path, std::error_code& error) {
  return TFile(Bits(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0, error)));
}

TFile TFile::OpenRegular(const std::string& path, TFileStatus& status, std::error_code& error) {
  // A folder opens too (backup semantics), to be refused below by its status
  // rather than with "Access is denied".
  TFile file(Bits(OpenHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                             error)));
  if (error) return file;
  if ((error = file.Status(status))) return TFile();
  if (!status.Regular) {
    error = NotRegularFile();
    return TFile();
  }
  return file;
}

namespace {

// A new file only: CREATE_NEW fails on anything there, a link included.
HANDLE CreateNewHandle(const std::string& path, TFileAccess access, std::error_code& error) {
  DWORD rights = GENERIC_WRITE | WRITE_DAC;
  if (access == TFileAccess::Shared) return OpenHandle(path, rights, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, error);
  TPrivateSecurity security(false);
  if (!security.Attributes()) {
    error = LastSystemError();
    return INVALID_HANDLE_VALUE;
  }
  return OpenHandle(path, rights, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, error, security.Attributes());
}

} // namespace

TFile TFile::CreateNew(const std::string& path, TFileAccess access, std::error_code& error) {
  return TFile(Bits(CreateNewHandle(path, access, error)));
}

TFile TFile::CreateOrTruncate(const std::string& path, std::error_code& error) {
  return TFile(Bits(OpenHandle(path, GENERIC_WRITE, CREATE_ALWAYS, 0, error)));
}

TFile TFile::OpenAppend(const std::string& path, std::error_code& error) {
  // Append-only access: the system puts every write at the end.
  return TFile(Bits(OpenHandle(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, 0, error)));
}

TFile TFile::CreateTemporary(const std::string& folder, TFileAccess access, std::string& path, std::error_code& error) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937 random(std::random_device{}());
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix + ".ostrel-";
    for (int i = 0; i < 6; ++i) path += Letters[random() % (sizeof Letters - 1)];
    const HANDLE handle = CreateNewHandle(path, access, error);
    if (!error) return TFile(Bits(handle));
    if (error.value() != ERROR_FILE_EXISTS && error.value() != ERROR_ALREADY_EXISTS) break;
  }
  return TFile();
}

TFile TFile::StandardOutput() { return TFile(Bits(::GetStdHandle(STD_OUTPUT_HANDLE)), false); }

bool TFile::IsOpen() const { return FHandle != NoHandle; }

namespace {

// ReadFile and WriteFile take a DWORD.
constexpr std::size_t MaxPiece = 1 << 30;

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

} // namespace

std::size_t TFile::Read(void* data, std::size_t size, std::error_code& error) {
  DWORD n = 0;
  error = {};
  if (::ReadFile(HandleOf(FHandle), data, static_cast<DWORD>(std::min(size, MaxPiece)), &n, nullptr)) return n;
  const DWORD code = ::GetLastError();
  // A pipe whose writer has gone is at its end.
  if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) error = SystemError(code);
  return 0;
}

std::error_code TFile::ReadAt(void* data, std::size_t size, std::uint64_t offset) {
  auto* at = static_cast<unsigned char*>(data);
  while (size > 0) {
    OVERLAPPED position = At(offset);
    DWORD n = 0;
    if (!::ReadFile(HandleOf(FHandle), at, static_cast<DWORD>(std::min(size, MaxPiece)), &n, &position)) {
      const DWORD code = ::GetLastError();
      return SystemError(code == ERROR_HANDLE_EOF ? ERROR_READ_FAULT : code);
    }
    if (n == 0) return SystemError(ERROR_READ_FAULT); // the file got shorter while it was read
    at += n;
    size -= n;
    offset += n;
  }
  return {};
}

std::error_code TFile::Write(const void* data, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD n = 0;
    if (!::WriteFile(HandleOf(FHandle), at, static_cast<DWORD>(std::min(size, MaxPiece)), &n, nullptr))
      return LastSystemError();
    if (n == 0) return SystemError(ERROR_DISK_FULL);
    at += n;
    size -= n;
  }
  return {};
}

std::error_code TFile::WriteAt(const void* data, std::size_t size, std::uint64_t offset) {
  const auto* at = static_cast<const unsigned char*>(data);
  while (size > 0) {
    OVERLAPPED position = At(offset);
    DWORD n = 0;
    if (!::WriteFile(HandleOf(FHandle), at, static_cast<DWORD>(std::min(size, MaxPiece)), &n, &position))
      return LastSystemError();
    if (n == 0) return SystemError(ERROR_WRITE_FAULT);
    at += n;
    size -= n;
    offset += n;
  }
  return {};
}

std::error_code TFile::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFileInformationByHandle(HandleOf(FHandle), FileEndOfFileInfo, &end, sizeof end) ? std::error_code()
                                                                                              : LastSystemError();
}

std::error_code TFile::Status(TFileStatus& status) const {
  return StatusOfHandle(HandleOf(FHandle), status) ? std::error_code() : LastSystemError();
}

std::error_code TFile::SetPermissions(TFilePermissions permissions) {
  if (permissions.FBits != 0) return {}; // private it was made, private it stays
  // An empty list that is not protected: the file takes the folder's
  // inherited entries, as a file copied there would.
  ACL empty;
  if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return LastSystemError();
  const DWORD result = ::SetSecurityInfo(HandleOf(FHandle), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, &empty, nullptr);
  return result == ERROR_SUCCESS ? std::error_code() : SystemError(result);
}

std::error_code TFile::Sync() {
  return ::FlushFileBuffers(HandleOf(FHandle)) ? std::error_code() : LastSystemError();
}

std::error_code TFile::SyncData() { return Sync(); }

void TFile::StartWriting() {} // the system has no call that starts without waiting

std::error_code TFile::WaitWritten() { return SyncData(); }

std::size_t MaxOpenFiles() { return 1 << 14; } // handles are bounded by memory alone

// Files without a name are the POSIX systems' own.
TFile TFile::CreateUnnamed(const std::string&, TFileAccess, std::error_code& error) {
  error = std::error_code(ERROR_NOT_SUPPORTED, std::system_category());
  return TFile();
}

std::error_code TFile::Name(const std::string&) { return std::error_code(ERROR_NOT_SUPPORTED, std::system_category()); }

bool TFile::TryLock() {
  OVERLAPPED at{};
  return ::LockFileEx(HandleOf(FHandle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

std::error_code TFile::Close() {
  if (FHandle == NoHandle) return {};
  const HANDLE handle = HandleOf(std::exchange(FHandle, NoHandle));
  if (!FOwned) return {};
  return ::CloseHandle(handle) ? std::error_code() : LastSystemError();
}

} // namespace ostrel
