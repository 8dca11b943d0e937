#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Where a request goes, split from an http address.
struct THttpTarget {
  std::string Host; // as written, brackets of an IPv6 literal included
  std::uint16_t Port = 80;
  std::string Target; // path and query as sent, percent-encoded where needed
  std::string Path;   // the path alone, for cookies
};

// Splits an address: http scheme only, "\" to "/" before "?" or "#", no
// fragment, a host that can't smuggle anything into the request. Raises
// EHttpProtocolError for an address that can't be requested.
THttpTarget ParseHttpAddress(std::string_view address);

} // namespace ostrel
