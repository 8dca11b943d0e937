/*
 * Gives tests the file system states and system error texts that differ between Windows and POSIX,
 * with one implementation for each and a shared redirection of standard error. The Cause functions
 * take their text from the system's own error number, so a test compares with the wording of the
 * machine it runs on. The umask and descriptor 2 belong to the whole process: each class saves the
 * old value in its constructor and puts it back in its destructor, so nested objects must go in
 * reverse order.
 */
#include "tests/support/SpecialFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "base/Wide.h"

#include <aclapi.h>
#include <io.h>
#include <sddl.h>
#else
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#endif

namespace ostrel::test {

#ifdef _WIN32
// A named pipe on Windows lives in its own namespace (\\.\pipe\), never in a folder.
bool MakeNamedPipe(const std::string&) { return false; }

// Windows has no creation mask: a new file takes its folder's access list.
TCreationMask::TCreationMask(unsigned) : FSaved(0) {}

TCreationMask::~TCreationMask() {}

bool MakeSymbolicLink(const std::string& target, const std::string& link, bool folder) {
  // With the unprivileged flag, developer mode is enough to make links; without it the process
  // needs the symbolic link privilege.
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  return ::CreateSymbolicLinkW(SystemPath(link).c_str(), SystemPath(target).c_str(), flags) != 0;
}

bool IsPrivate(const std::string& path, unsigned) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(SystemPath(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  wchar_t* text = nullptr;
  // Stays empty when the conversion fails, and then matches neither form below.
  std::wstring dacl;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
    dacl = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  // Protected, and one entry: full access for this user (passed on to what
  // a folder holds).
  const std::wstring sid = CurrentUserSid();
  // The whole text is compared, so a second entry, an inherited one or a missing P (protected)
  // makes the answer false.
  return !sid.empty() && (dacl == L"D:P(A;;FA;;;" + sid + L")" || dacl == L"D:P(A;OICI;FA;;;" + sid + L")");
}

std::string FolderInTheWayCause() { return SystemError(ERROR_ACCESS_DENIED).message(); }

std::string DiskFullCause() { return SystemError(ERROR_DISK_FULL).message(); }

std::string MissingFileCause() { return SystemError(ERROR_FILE_NOT_FOUND).message(); }

std::string NameTakenCause() { return SystemError(ERROR_FILE_EXISTS).message(); }

bool SystemMakesLinks() { return !RunsUnderWine(); }

bool SystemKeepsAccessLists() { return !RunsUnderWine(); }

bool RunsUnderWine() {
  // wine's ntdll exports this function and Windows's own does not.
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The C runtime on Windows spells these calls with an underscore; the macros let TStderrToFile
// below serve both systems.
#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#else
bool MakeNamedPipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// umask returns the mask it replaces, so one call both sets the new one and yields the one to
// restore.
TCreationMask::TCreationMask(unsigned mask) : FSaved(::umask(static_cast<mode_t>(mask))) {}

TCreationMask::~TCreationMask() { ::umask(static_cast<mode_t>(FSaved)); }

bool MakeSymbolicLink(const std::string& target, const std::string& link, bool) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool IsPrivate(const std::string& path, unsigned mode) {
  std::error_code ec;
  // perms::mask keeps the set-uid, set-gid and sticky bits too, so a folder with one of them set
  // does not equal 0700.
  const auto perms = std::filesystem::status(path, ec).permissions() & std::filesystem::perms::mask;
  return !ec && static_cast<unsigned>(perms) == mode;
}

std::string FolderInTheWayCause() { return std::strerror(EISDIR); }

std::string DiskFullCause() { return std::strerror(ENOSPC); }

std::string MissingFileCause() { return std::strerror(ENOENT); }

std::string NameTakenCause() { return std::strerror(EEXIST); }

bool SystemMakesLinks() { return true; }

bool SystemKeepsAccessLists() { return true; }

bool RunsUnderWine() { return false; }
#endif

TStderrToFile::TStderrToFile(std::string file) : FSaved(::dup(2)) {
  // Text still buffered belongs to the old target, so it goes out before descriptor 2 changes; the
  // destructor flushes for the same reason before it switches back.
  std::fflush(stderr);
#ifdef _WIN32
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
#else
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#endif
  ::dup2(fd, 2);
  ::close(fd);
}

TStderrToFile::~TStderrToFile() {
  std::fflush(stderr);
  ::dup2(FSaved, 2);
  ::close(FSaved);
}

} // namespace ostrel::test
