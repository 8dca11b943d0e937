#pragma once

// Windows only: the platform layer's paths are UTF-8, the system's calls take
// UTF-16, and its failures are numbers with texts of its own.

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace ostrel {

// UTF-8 to the system's UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A path for the system's file calls: "/" becomes "\", and a long absolute
// path gets the "\\?\" prefix that lifts the 260-character limit.
std::wstring SystemPath(const std::string& path);

// A system error number (GetLastError, WSAGetLastError) with the system's
// own text, as the program's error box words it: no full stop, no line break.
std::error_code SystemError(unsigned long code);
std::error_code LastSystemError();

// The SID of this process's user, as the security descriptor texts write it
// ("S-1-5-21-..."); empty when it can't be read.
std::wstring CurrentUserSid();

// Security attributes that give this process's user alone full access, and
// nobody else any (no inherited entries): a signing key, a download not yet
// checked, the cache folder. For a folder the entry passes on to what is
// made inside. Null attributes (the folder's defaults) when the user can't
// be read.
class TPrivateSecurity {
public:
  explicit TPrivateSecurity(bool folder);
  ~TPrivateSecurity();
  TPrivateSecurity(const TPrivateSecurity&) = delete;
  TPrivateSecurity& operator=(const TPrivateSecurity&) = delete;
  SECURITY_ATTRIBUTES* Attributes() { return FAttributes.lpSecurityDescriptor ? &FAttributes : nullptr; }

private:
  SECURITY_ATTRIBUTES FAttributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

} // namespace ostrel
