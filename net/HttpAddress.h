#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Where a request goes, split from an http address.
struct THttpTarget {
  std::string Host; // as written, brackets of an IPv6 literal included
  std::uint16_t Port = 80;
  bool Tls = false; // https://: the default port is 443
  std::string Target; // path and query as sent, percent-encoded where needed
  std::string Path;   // the path alone, for cookies
};

// The scheme an address starts with, letter case ignored, as "http://" or
// "https://": the only kinds the client fetches. Empty for any other.
std::string_view HttpScheme(std::string_view address);

// Splits an address: http or https scheme, "\" to "/" before "?" or "#", no
// fragment, a host that can't smuggle anything into the request. Raises
// EHttpProtocolError for an address that can't be requested.
THttpTarget ParseHttpAddress(std::string_view address);

// The port a scheme's addresses go to unless they name one.
inline std::uint16_t DefaultPort(const THttpTarget& target) { return target.Tls ? 443 : 80; }

} // namespace ostrel
