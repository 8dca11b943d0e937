/*
 * Parses Set-Cookie values into a bounded jar in memory and builds the header for later requests
 * from it. Store checks a cookie, removes the one it replaces and, unless it has expired, hands it
 * to Add, which makes room and files it. The slot, domain and expiry indexes refer to a cookie by
 * its serial, so Add and Erase must change them together. No timer runs: expired cookies go when
 * one is added or a header is built.
 */
#include "net/Cookies.h"

#include "base/Text.h"
#include "base/Time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ostrel {

namespace {

using std::chrono::system_clock;

// Digits and dots alone count as an address, as does a colon. An address has no parent domains, so
// DomainMatches allows it only an exact match.
bool IsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos || host.starts_with('[')) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

bool DomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The dot before the suffix lets "a.shop.test" into "shop.test" but keeps "myshop.test" out.
  return !IsIpAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// Cuts before the last slash: "/a/b" gives "/a", and "/a" gives "/".
std::string DefaultPath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  const size_t slash = requestPath.rfind('/');
  return slash == 0 ? "/" : std::string(requestPath.substr(0, slash));
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath.empty()) requestPath = "/";
  if (requestPath == cookiePath) return true;
  // "/docs" covers "/docs/x" but not "/docsearch". The index is in range, because equal paths have
  // already returned and the request path is longer here.
  return requestPath.starts_with(cookiePath) &&
         (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

} // namespace

std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text) {
  static constexpr std::string_view Months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                "jul", "aug", "sep", "oct", "nov", "dec"};
  const auto isDelimiter = [](unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  };
  std::optional<int> hour, minute, second, day, month, year;
  size_t i = 0;
  // A token fills the first empty field it fits, tried as time, day, month, year. In "06-Nov-94
  // 08:49:37" the 06 becomes the day, and the 94, with the day taken, the year.
  while (i < text.size()) {
    while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    const std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    // Reads one digit past max so that a longer run fails: "2024" stops at three digits as a day
    // and is left for the year.
    const auto leadingDigits = [&](size_t min, size_t max, int& value) {
      size_t n = 0;
      value = 0;
      while (n < token.size() && n <= max && std::isdigit(static_cast<unsigned char>(token[n]))) value = value * 10 + (token[n++] - '0');
      return n >= min && n <= max;
    };
    int h, m, s, v;
    if (!hour && std::sscanf(std::string(token).c_str(), "%2d:%2d:%2d", &h, &m, &s) == 3) {
      hour = h, minute = m, second = s;
    } else if (!day && leadingDigits(1, 2, v)) {
      day = v;
    } else if (const auto* m = token.size() >= 3 ? std::find(std::begin(Months), std::end(Months), Lower(token.substr(0, 3)))
                                                   : std::end(Months);
               !month && m != std::end(Months)) {
      month = static_cast<int>(m - std::begin(Months)) + 1;
    } else if (!year && leadingDigits(2, 4, v)) {
      year = v;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  int y = *year;
  // 94 becomes 1994 and 30 becomes 2030. A three-digit year stays as it is and fails the 1601
  // limit below.
  if (y >= 70 && y <= 99) y += 1900;
  else if (y >= 0 && y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return UtcTime(y, *month, *day, *hour, *minute, *second);
}

TCookieJar::TCookieJar(TClock clock) : FClock(std::move(clock)) {}

std::chrono::sys_seconds TCookieJar::Now() const { return std::chrono::floor<std::chrono::seconds>(FClock()); }

void TCookieJar::Store(std::string_view setCookie, std::string_view host, std::string_view requestPath, bool secure) {
  const size_t semicolon = setCookie.find(';');
  const std::string_view pair = setCookie.substr(0, semicolon);
  const size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return;
  TCookie cookie;
  cookie.Name = Trim(pair.substr(0, eq));
  cookie.Value = Trim(pair.substr(eq + 1));
  if (cookie.Name.empty()) return;
  // They go back out as they came, in a request header: a control character
  // could end that header or start another. Any other octet is kept.
  const auto headerSafe = [](const std::string& s) {
    // Where char is signed, octets from 0x80 up are negative; the c >= 0 test keeps them from
    // passing for control characters.
    return std::none_of(s.begin(), s.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
  };
  if (!headerSafe(cookie.Name) || !headerSafe(cookie.Value)) return;
  if (cookie.Name.size() + cookie.Value.size() > MaxCookieSize) return;

  const std::string requestHost = Lower(host);
  std::string domain;
  std::optional<std::chrono::sys_seconds> maxAgeExpiry, dateExpiry;
  std::string path;
  for (size_t pos = semicolon; pos != std::string_view::npos;) {
    const size_t next = setCookie.find(';', pos + 1);
    const std::string_view attribute = setCookie.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
    // Moved on here, so that the continue for a bad max-age still reaches the next attribute.
    pos = next;
    const size_t aeq = attribute.find('=');
    const std::string key = Lower(Trim(attribute.substr(0, aeq)));
    const std::string_view value = aeq == std::string_view::npos ? std::string_view{} : Trim(attribute.substr(aeq + 1));
    if (key == "expires") {
      if (const auto date = ParseCookieDate(value)) dateExpiry = date; // an unreadable one is ignored
    } else if (key == "max-age") {
      const bool negative = value.starts_with('-');
      const std::string_view digits = negative ? value.substr(1) : value;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        continue;
      // Past twelve digits it is the far future all the same.
      const long long seconds = negative ? 0 : digits.size() > 12 ? 999999999999LL : std::stoll(std::string(digits));
      // Zero or less gives the earliest time there is, expired whatever the clock says.
      maxAgeExpiry = seconds <= 0 ? std::chrono::sys_seconds::min() : Now() + std::chrono::seconds(seconds);
    } else if (key == "domain") {
      std::string_view d = value;
      if (d.starts_with('.')) d.remove_prefix(1);
      if (!d.empty()) domain = Lower(d);
    } else if (key == "path") {
      // The last one counts; one that is empty or not absolute means the default.
      path = value.starts_with('/') ? std::string(value) : std::string();
    } else if (key == "secure") {
      cookie.Secure = true;
    }
  }
  // Max-Age wins over Expires in whichever order they come; with neither, the cookie has no
  // expiry.
  cookie.Expiry = maxAgeExpiry ? maxAgeExpiry : dateExpiry;

  if (domain.empty()) {
    cookie.Domain = requestHost;
  } else {
    // A domain the host isn't in, or a bare top-level name, is refused.
    if (!DomainMatches(requestHost, domain)) return;
    // "test" is a suffix of "shop.test" but has no dot, so it is refused; a host "localhost" may
    // still name itself.
    if (domain.find('.') == std::string::npos && domain != requestHost) return;
    cookie.Domain = domain;
    cookie.HostOnly = false;
  }
  cookie.Path = path.empty() ? DefaultPath(requestPath) : path;
  // A plain-text response must not set or overwrite a secure cookie.
  if (cookie.Secure && !secure) return;

  // A cookie that replaces another keeps its creation, and so its place in
  // the header.
  if (const auto same = FSlots.find(SlotKey(cookie)); same != FSlots.end()) {
    cookie.Created = FCookies.at(same->second).Created;
    Erase(same->second);
  }
  // The old cookie is already erased by now, so a past expiry removes it and stores nothing.
  if (cookie.Expiry && *cookie.Expiry <= Now()) return; // a deletion
  Add(std::move(cookie));
}

std::string TCookieJar::SlotKey(const TCookie& cookie) {
  // A name holds no control character and a path starts with "/", so no two
  // slots share a key.
  return cookie.Name + '\0' + cookie.Domain + '\0' + cookie.Path;
}

// The slot must be free, as emplace wouldn't replace an old serial; Store erases its holder first.
void TCookieJar::Add(TCookie cookie) {
  // Expired cookies go first, so that they don't cost a live one its place below.
  DropExpired();
  if (const auto domain = FByDomain.find(cookie.Domain); domain != FByDomain.end() && domain->second.size() >= MaxPerDomain)
    Erase(*domain->second.begin());
  if (FCookies.size() >= MaxCookies) Erase(FCookies.begin()->first);
  const TSerial serial = ++FSerial;
  // Serials start at 1, so 0 marks a new cookie. A replacement keeps its old Created but gets a
  // fresh serial, which puts it last in line for eviction.
  if (cookie.Created == 0) cookie.Created = serial;
  FSlots.emplace(SlotKey(cookie), serial);
  FByDomain[cookie.Domain].insert(serial);
  if (cookie.Expiry) FExpiries.emplace(*cookie.Expiry, serial);
  // Last, since the index keys above are built from the cookie that is moved away here.
  FCookies.emplace(serial, std::move(cookie));
}

// Takes the serial by value, because callers read it from the very sets this erases from. It must
// belong to a stored cookie, whose entry goes last because the index keys are read from it.
void TCookieJar::Erase(TSerial serial) {
  const auto it = FCookies.find(serial);
  const TCookie& cookie = it->second;
  FSlots.erase(SlotKey(cookie));
  const auto domain = FByDomain.find(cookie.Domain);
  domain->second.erase(serial);
  if (domain->second.empty()) FByDomain.erase(domain);
  if (cookie.Expiry) FExpiries.erase({*cookie.Expiry, serial});
  FCookies.erase(it);
}

// The set is sorted by time, so this stops at the first cookie still alive; those without an
// expiry aren't in it.
void TCookieJar::DropExpired() {
  const auto now = Now();
  while (!FExpiries.empty() && FExpiries.begin()->first <= now) Erase(FExpiries.begin()->second);
}

std::string TCookieJar::CookieHeader(std::string_view host, std::string_view requestPath, bool secure) {
  // With the expired ones gone, the loop needn't look at the time, and nothing after this changes
  // the jar while pointers into it are held.
  DropExpired();
  const std::string requestHost = Lower(host);
  std::vector<const TCookie*> matching;
  for (const auto& [serial, c] : FCookies) {
    const bool domainOk = c.HostOnly ? requestHost == c.Domain : DomainMatches(requestHost, c.Domain);
    if (domainOk && PathMatches(requestPath, c.Path) && (!c.Secure || secure)) matching.push_back(&c);
  }
  // Longer paths first, then the older cookie.
  std::stable_sort(matching.begin(), matching.end(), [](const TCookie* a, const TCookie* b) {
    return a->Path.size() != b->Path.size() ? a->Path.size() > b->Path.size() : a->Created < b->Created;
  });
  std::string header;
  for (const TCookie* c : matching) {
    if (!header.empty()) header += "; ";
    header += c->Name + "=" + c->Value;
  }
  return header;
}

} // namespace ostrel
