#include "base/FileSystem.h"

#include "base/Errors.h"
#include "base/Path.h"
#include "base/Wide.h"

// windows.h names its own ReplaceFile after its W form.
#undef ReplaceFile

#include <algorithm>

namespace ostrel {

namespace {

constexpr ULONGLONG ReplaceRetryMilliseconds = 5000;

std::error_code Result(BOOL ok) { return ok ? std::error_code() : LastSystemError(); }

// What a link points to, looked at through it.
bool LinkTargetIsFile(const std::wstring& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = ::GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  ::CloseHandle(handle);
  return file;
}

std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
  return folder.empty() ? "." : folder;
}

} // namespace

bool FileExists(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkTargetIsFile(wide);
  return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForEachFileIn(const std::string& folder, const std::function<bool(std::string_view name)>& visit) {
  std::string pattern = folder;
  if (pattern.empty() || !IsPathSeparator(pattern.back())) pattern += '\\';
  const std::wstring widePrefix = SystemPath(pattern);
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileExW((widePrefix + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const DWORD attributes = found.dwFileAttributes;
    // A link counts by what it points to, as for FileExists.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (!LinkTargetIsFile(widePrefix + found.cFileName)) continue;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      continue;
    }
    if (!visit(Narrow(found.cFileName))) break;
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return true;
}

std::optional<std::int64_t> FolderSize(const std::string& folder) {
  const HANDLE handle = ::CreateFileW(SystemPath(WithoutTrailingSeparator(folder)).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // The space of the folder's index: NTFS's listing grows with it.
  FILE_STANDARD_INFO info{};
  const bool ok = ::GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info);
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(info.AllocationSize.QuadPart);
}

std::error_code ReplaceFile(const std::string& from, const std::string& to) {
  const std::wstring source = SystemPath(from), target = SystemPath(to);
  // A file that another process holds open without sharing its deletion (a
  // virus scanner looking at a new file, another instance replacing the same
  // name) refuses the rename for a moment: asked again for a few seconds. A
  // folder in the way refuses it for good.
  const auto start = ::GetTickCount64();
  for (DWORD wait = 1;; wait = std::min<DWORD>(wait * 2, 100)) {
    // Written through: the rename is on the disk when the call returns.
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = ::GetLastError();
    const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!held || folder || ::GetTickCount64() - start > ReplaceRetryMilliseconds) return SystemError(code);
    ::Sleep(wait);
  }
}

std::error_code LinkFile(const std::string& existing, const std::string& name) {
  return Result(::CreateHardLinkW(SystemPath(name).c_str(), SystemPath(existing).c_str(), nullptr));
}

std::error_code RemoveFile(const std::string& path) { return Result(::DeleteFileW(SystemPath(path).c_str())); }

// MoveFileExW's write-through makes each rename durable by itself; a folder
// has no handle to flush.
void RemoveEmptyFolder(const std::string& folder) { ::RemoveDirectoryW(SystemPath(folder).c_str()); }

void SyncFolder(const std::string&) {}

std::error_code CanWriteIn(const std::string& folder) {
  // The file system's answer: a file made and removed again. Access lists,
  // read-only volumes and virtualisation all show in it.
  std::string probe = folder.empty() ? std::string(".") : folder;
  if (!IsPathSeparator(probe.back())) probe += '\\';
  probe += ".ostrel-write-test";
  const HANDLE handle = ::CreateFileW(SystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // One left by a process that ended before its close: the folder takes files.
    if (code == ERROR_FILE_EXISTS) return {};
    return SystemError(code);
  }
  ::CloseHandle(handle);
  return {};
}

std::error_code MakePrivateFolders(const std::string& path) {
  TPrivateSecurity security(true);
  std::string rest = path;
  size_t start = 0;
  // Past the drive ("C:\") or the server and share ("\\server\share\").
  if (rest.size() >= 2 && IsPathSeparator(rest[0]) && IsPathSeparator(rest[1])) {
    size_t seen = 0;
    for (start = 2; start < rest.size() && seen < 2; ++start)
      if (IsPathSeparator(rest[start])) ++seen;
  } else if (rest.size() >= 2 && rest[1] == ':') {
    start = rest.size() > 2 && IsPathSeparator(rest[2]) ? 3 : 2;
  }
  for (size_t end = start; end <= rest.size(); ++end) {
    if (end != rest.size() && !IsPathSeparator(rest[end])) continue;
    if (end == start) {
      ++start;
      continue;
    }
    const std::wstring part = SystemPath(rest.substr(0, end));
    if (!::CreateDirectoryW(part.c_str(), security.Attributes())) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_ALREADY_EXISTS) return SystemError(code);
    }
    start = end + 1;
  }
  const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError(ERROR_DIRECTORY);
  return {};
}

std::string UserCacheBase() {
  // The user's temporary folder: private to its user on Windows.
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) throw EFileError("Cannot find the temporary folder");
  std::wstring folder(buffer, n);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return Narrow(folder);
}

} // namespace ostrel
