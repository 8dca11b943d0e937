#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Cookies set by responses, kept in memory for the life of the process and
// sent back on the requests they match (domain, path, expiry, secure).
class TCookieJar {
public:
  using TClock = std::function<std::chrono::system_clock::time_point()>;
  explicit TCookieJar(TClock clock = [] { return std::chrono::system_clock::now(); });

  // One Set-Cookie value from a response to `host` for `requestPath`.
  void Store(std::string_view setCookie, std::string_view host, std::string_view requestPath, bool secure = false);

  // name=value pairs for a request, joined by "; "; empty when none match.
  std::string CookieHeader(std::string_view host, std::string_view requestPath, bool secure = false);

  size_t Count() const { return FCookies.size(); }

private:
  struct TCookie {
    std::string Name, Value, Domain, Path;
    bool HostOnly = true, Secure = false;
    std::optional<std::chrono::sys_seconds> Expiry; // whole seconds: dates up to year 9999 and beyond fit
    std::uint64_t Created = 0;
  };
  void DropExpired();
  std::chrono::sys_seconds Now() const;

  TClock FClock;
  std::vector<TCookie> FCookies;
  std::uint64_t FSerial = 0;
};

// A cookie date (the lenient parser browsers use); nothing when unreadable.
std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text);

} // namespace ostrel
