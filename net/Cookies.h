#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ostrel {

// Cookies set by responses, kept in memory for the life of the process and
// sent back on the requests they match (domain, path, expiry, secure). The
// jar keeps what a browser must at least keep and no more, so that a server
// can't make it grow without end: a cookie over the size is refused, and a
// domain or the jar that is full drops the cookie stored longest ago.
class TCookieJar {
public:
  using TClock = std::function<std::chrono::system_clock::time_point()>;
  explicit TCookieJar(TClock clock = [] { return std::chrono::system_clock::now(); });

  // One Set-Cookie value from a response to `host` for `requestPath`.
  void Store(std::string_view setCookie, std::string_view host, std::string_view requestPath, bool secure = false);

  // name=value pairs for a request, joined by "; "; empty when none match.
  std::string CookieHeader(std::string_view host, std::string_view requestPath, bool secure = false);

  size_t Count() const { return FCookies.size(); }

  static constexpr size_t MaxCookieSize = 4096; // name and value together
  static constexpr size_t MaxPerDomain = 50;
  static constexpr size_t MaxCookies = 3000;

private:
  struct TCookie {
    std::string Name, Value, Domain, Path;
    bool HostOnly = true, Secure = false;
    std::optional<std::chrono::sys_seconds> Expiry; // whole seconds: dates up to year 9999 and beyond fit
    std::uint64_t Created = 0;
  };
  using TSerial = std::uint64_t;
  static std::string SlotKey(const TCookie& cookie);
  void Add(TCookie cookie);
  void Erase(TSerial serial);
  void DropExpired();
  std::chrono::sys_seconds Now() const;

  TClock FClock;
  // By the order of storing: the first is the one stored longest ago.
  std::map<TSerial, TCookie> FCookies;
  std::unordered_map<std::string, TSerial> FSlots; // name, domain and path
  std::unordered_map<std::string, std::set<TSerial>> FByDomain;
  std::set<std::pair<std::chrono::sys_seconds, TSerial>> FExpiries;
  TSerial FSerial = 0;
};

// A cookie date (the lenient parser browsers use); nothing when unreadable.
std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text);

} // namespace ostrel
