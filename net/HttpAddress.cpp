/*
 * Splits an address into what a request needs, or refuses it. ParseHttpAddress tidies a copy of
 * its own, then cuts scheme, authority, port, path and query from it in turn. The character tests
 * guard the host, and EncodeTarget makes path and query fit for the request line. Each refusal
 * raises EHttpProtocolError and quotes the caller's address through Printable.
 */
#include "net/HttpAddress.h"

#include "base/Text.h"
#include "net/HttpErrors.h"

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

// An address as it may appear inside an error text: one line, not too long.
std::string Printable(std::string_view address) {
  std::string out;
  for (const char ch : address.substr(0, 200)) {
    // Without the cast, a byte from 0x80 up is negative where char is signed and would become "?"
    // like a control character.
    const auto c = static_cast<unsigned char>(ch);
    out += c < 0x20 || c == 0x7F ? '?' : ch;
  }
  return out;
}

// ASCII only, whatever the locale says is a letter.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsHostChar(char c) { return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_'; }

bool IsIpv6Char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; }

// Characters that may not stand in a request target go out as %XX per byte.
std::string EncodeTarget(std::string_view text) {
  // "%" is kept, so what is encoded already isn't encoded twice: "/a b%20c" goes out as
  // "/a%20b%20c".
  return PercentEncode(text, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && std::string_view("\"\\`<>^{|}").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

} // namespace

// The result views a literal, not `address`, so it may outlive the argument.
std::string_view HttpScheme(std::string_view address) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
    if (Lower(address.substr(0, scheme.size())) == scheme) return scheme;
  return {};
}

THttpTarget ParseHttpAddress(std::string_view address) {
  std::string url(address);
  const size_t queryOrFragment = url.find_first_of("?#");
  // Without "?" or "#" the position is npos, and min turns it into the whole length. A backslash
  // in the query stays and is encoded later: "http:\\h\a?b\c" gives the target "/a?b%5Cc".
  std::replace(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(std::min(queryOrFragment, url.size())), '\\', '/');
  if (const size_t hash = url.find('#'); hash != std::string::npos) url.resize(hash); // never sent

  const std::string_view scheme = HttpScheme(url);
  if (scheme.empty())
    throw EHttpProtocolError("Unsupported address \"" + Printable(address) +
                             "\": only http:// and https:// addresses can be fetched");

  THttpTarget target;
  target.Tls = scheme == "https://";
  target.Port = DefaultPort(target);
  // The views from here on point into `url`, which must not change any more.
  const std::string_view rest = std::string_view(url).substr(scheme.size());
  const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view pathAndQuery = rest.substr(authorityEnd);

  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close < 2 ||
        !std::all_of(authority.begin() + 1, authority.begin() + static_cast<std::ptrdiff_t>(close), IsIpv6Char))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
    target.Host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':'))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
    if (!after.empty()) port = after.substr(1);
  } else {
    // An IPv6 address needs its brackets: a bare "::1" is cut at the first colon and fails for its
    // empty host.
    const size_t colon = authority.find(':');
    target.Host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (target.Host.empty() || !std::all_of(target.Host.begin(), target.Host.end(), IsHostChar))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
  }
  if (!port.empty()) {
    unsigned value = 0;
    // Five digits at most keep `value` below 100000, so it can't overflow before the range check:
    // "65536" is refused, "00080" is 80.
    const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
      for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (!digits || value == 0 || value > 65535)
      throw EHttpProtocolError("Invalid port in address \"" + Printable(address) + "\"");
    target.Port = static_cast<std::uint16_t>(value);
  }

  const size_t question = pathAndQuery.find('?');
  std::string_view path = pathAndQuery.substr(0, question);
  target.Path = path.empty() ? "/" : std::string(path);
  target.Target = EncodeTarget(target.Path);
  // An empty query keeps its mark: "/a?" is sent as "/a?".
  if (question != std::string_view::npos) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "?" + a string.
    target.Target += '?';
    target.Target += EncodeTarget(pathAndQuery.substr(question + 1));
  }
  return target;
}

} // namespace ostrel
