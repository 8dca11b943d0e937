/*
 * Converts text and paths between UTF-8 and UTF-16, turns system error numbers into
 * std::error_code, and builds security attributes for the current user. Widen and Narrow carry the
 * text for the rest: SystemPath widens before it edits, and the error category narrows the
 * system's message. TPrivateSecurity puts the SID from CurrentUserSid into a descriptor text and
 * owns the descriptor made from it.
 */
#include "base/Wide.h"

#include <windows.h>
#include <sddl.h>

namespace ostrel {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so n is
  // exactly the string's size; a length of zero is an error to this call, hence the early return.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Widen(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  const bool absolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
  // The prefix switches off the system's own path clean-up, "/" included, so the slashes must be
  // turned first. The limit is 260 - 12 = 248 characters, the shorter one that applies to creating
  // folders. Only drive paths such as "C:\x" qualify; relative and "\\server" paths stay as they
  // are.
  if (absolute && wide.size() >= MAX_PATH - 12) wide.insert(0, L"\\\\?\\");
  return wide;
}

namespace {

class TWindowsCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "windows"; }

  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // The system allocates the buffer, so the argument is the address of the pointer, and
    // LocalFree must release it. Inserts are ignored because no arguments are passed for
    // placeholders such as %1.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? Narrow(std::wstring_view(text, n)) : "System error " + std::to_string(code);
    if (text) ::LocalFree(text);
    // The system's texts end in ".\r\n"; the error box adds its own full stop.
    while (!message.empty() && (static_cast<unsigned char>(message.back()) <= ' ' || message.back() == '.'))
      message.pop_back();
    return message;
  }

  // So that callers can compare with std::errc as on POSIX.
  std::error_condition default_error_condition(int code) const noexcept override {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return std::errc::no_such_file_or_directory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::errc::permission_denied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::errc::file_exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::errc::no_space_on_device;
    case ERROR_DIRECTORY: return std::errc::not_a_directory;
    case ERROR_DIR_NOT_EMPTY: return std::errc::directory_not_empty;
    case ERROR_WRITE_PROTECT: return std::errc::read_only_file_system;
    case ERROR_NOT_SAME_DEVICE: return std::errc::cross_device_link;
    case ERROR_CANT_RESOLVE_FILENAME: return std::errc::too_many_symbolic_link_levels;
    case ERROR_FILENAME_EXCED_RANGE: return std::errc::filename_too_long;
    // Unlisted codes stay in this category and so match no std::errc value.
    default: return {code, *this};
    }
  }
};

} // namespace

std::error_code SystemError(unsigned long code) {
  // An error_code keeps a pointer to its category and compares by that address, so a single
  // instance has to outlive them all.
  static const TWindowsCategory category;
  return {static_cast<int>(code), category};
}

std::error_code LastSystemError() { return SystemError(::GetLastError()); }

std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::wstring sid;
  std::string buffer(size, '\0');
  // The call before this one fails on purpose and leaves the needed size. The SID lies inside the
  // buffer, which must live until it is converted.
  if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      ::LocalFree(text);
    }
  }
  ::CloseHandle(token);
  return sid;
}

// On either failure the descriptor stays null, and Attributes() then returns null. For a folder
// the text reads "D:P(A;OICI;FA;;;S-1-5-21-...)", where OICI hands the entry on to files and
// subfolders.
TPrivateSecurity::TPrivateSecurity(bool folder) {
  const std::wstring sid = CurrentUserSid();
  if (sid.empty()) return;
  // "P": protected, nothing inherited from the folder above.
  const std::wstring text = L"D:P(A;" + std::wstring(folder ? L"OICI" : L"") + L";FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    FAttributes.lpSecurityDescriptor = descriptor;
}

TPrivateSecurity::~TPrivateSecurity() {
  if (FAttributes.lpSecurityDescriptor) ::LocalFree(FAttributes.lpSecurityDescriptor);
}

} // namespace ostrel
