// Addresses split into what a request sends.
#include "net/HttpAddress.h"

#include "net/HttpErrors.h"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <utility>

namespace ostrel {
namespace {

// Each row is an address, then the target, host, port and TLS flag expected. An empty path becomes
// /, the fragment is dropped, and bytes that can't stand in a target are percent-encoded, while an
// existing %41 is left alone. Backslashes count as slashes before the query and are encoded within
// it: \games\x.jpg?q=a\b gives /games/x.jpg?q=a%5Cb.
TEST(HttpAddress, RequestTargets) {
  const std::tuple<std::string, std::string, std::string, int, bool> cases[] = {
      {"http://h/_flashers_/info.txt", "/_flashers_/info.txt", "h", 80, false},
      {"HTTP://h:8080", "/", "h", 8080, false},
      {"http://h?x=1", "/?x=1", "h", 80, false},
      {"http://h/a b/c", "/a%20b/c", "h", 80, false},
      {"http://h\\games\\x.jpg?q=a\\b#frag\\x", "/games/x.jpg?q=a%5Cb", "h", 80, false},
      {"http:\\\\h\\x", "/x", "h", 80, false},
      {"http://h/Puzzle World/index.html", "/Puzzle%20World/index.html", "h", 80, false},
      {"http://h/\xC3\xA9\"<>^`{|}%41", "/%C3%A9%22%3C%3E%5E%60%7B%7C%7D%41", "h", 80, false},
      {"http://h/a\tb\x7F", "/a%09b%7F", "h", 80, false},
      {"http://h/x#", "/x", "h", 80, false},
      {"http://[::1]:81/x", "/x", "[::1]", 81, false},
      {"http://h:/x", "/x", "h", 80, false},
      {"https://h/x", "/x", "h", 443, true},
      {"HTTPS://h:8443/x?y", "/x?y", "h", 8443, true},
      {"https:\\\\h\\x", "/x", "h", 443, true},
  };
  for (const auto& [address, target, host, port, tls] : cases) {
    const THttpTarget t = ParseHttpAddress(address);
    EXPECT_EQ(t.Target, target) << address;
    EXPECT_EQ(t.Host, host) << address;
    EXPECT_EQ(t.Port, port) << address;
    EXPECT_EQ(t.Tls, tls) << address;
  }
  // A line break in the host would split the request's header, so it is refused, not encoded as in
  // a path. Port 0, 99999 and 8a fail, though an empty port means the default.
  for (const std::string bad : {"ftp://h/x", "httpx://h/", "https:/h/", "https://", "h/path", "", "http://", "http:///x", "http://ho st/",
                                "http://h\r\nX-Evil: 1/", "http://h\r\n/", "http://user@h/", "http://h:99999/",
                                "http://h:0/", "http://h:8a/", "http://[::1/", "http://[zz]/", "http://h\xC3\xA9/"})
    EXPECT_THROW(ParseHttpAddress(bad), EHttpProtocolError) << testing::PrintToString(bad);
}

// The one test of the scheme, for the client, the build's host settings and
// the tool's address-or-file.
TEST(HttpAddress, TheSchemesInAnyCase) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"http://h/x", "http://"}, {"HTTP://h", "http://"},  {"hTtPs://h", "https://"}, {"https://", "https://"},
      {"ftp://h", ""},           {"http:/h", ""},          {"http:\\\\h", ""},        {"httpss://h", ""},
      {"info.txt", ""},          {"", ""},                 {" http://h", ""},
  };
  for (const auto& [address, scheme] : cases) EXPECT_EQ(HttpScheme(address), scheme) << address;
}

} // namespace
} // namespace ostrel
