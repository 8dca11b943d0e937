#include "base/ProgramFile.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/Wide.h"

// windows.h names its own ReplaceFile after its W form.
#undef ReplaceFile

#include <algorithm>

namespace ostrel {

namespace {

// As long as the renames themselves ask again.
constexpr ULONGLONG HeldPatienceMilliseconds = 5000;

std::string RenameError(const std::string& from, const std::string& to, const std::error_code& cause) {
  return "Cannot rename file \"" + from + "\" to \"" + to + "\". " + cause.message();
}

// Waits while another process holds `path` open without sharing its
// deletion, the access a rename needs. Empty once the file could be opened
// for it; the system's reason after the patience ran out, or at once for
// any other failure.
std::error_code WaitUntilRenamable(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  const auto start = ::GetTickCount64();
  for (DWORD wait = 1;; wait = std::min<DWORD>(wait * 2, 100)) {
    const HANDLE handle = ::CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      return {};
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) return SystemError(code);
    if (::GetTickCount64() - start > HeldPatienceMilliseconds) return SystemError(code);
    ::Sleep(wait);
  }
}

} // namespace

void PutNextProgramInPlace(const std::string& executable, const std::string& previous, const std::string& next,
                           const std::function<void()>& kept) {
  // A running program's file may be renamed but not replaced: it moves
  // aside first, then the next one takes its name. Between the two the
  // path names no program, so that moment is kept short: the running one
  // moves only once nothing holds the next one (a virus scanner looking at
  // a new file). ReplaceFile writes each rename through and still asks
  // again should another process take hold of it in between.
  if (const std::error_code error = WaitUntilRenamable(next)) throw EFileError(RenameError(next, executable, error));
  RemoveFile(previous); // a previous instance may still run from it: then the rename below fails
  if (const std::error_code error = ReplaceFile(executable, previous))
    throw EFileError(RenameError(executable, previous, error));
  kept();
  if (const std::error_code error = ReplaceFile(next, executable)) {
    // Back to where it was, so that the path holds a working program.
    ReplaceFile(previous, executable);
    throw EFileError(RenameError(next, executable, error));
  }
}

} // namespace ostrel
