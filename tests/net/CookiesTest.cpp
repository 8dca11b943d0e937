/*
 * Drives the cookie jar through the two texts it deals in: Set-Cookie values go in with the host
 * and path of the request they answered, and the Cookie header for a later request comes out. The
 * jar asks a callback for the time, so tests move a clock variable forward instead of sleeping.
 * Within a test the steps build on what was stored before, so their order matters, while each test
 * starts with a new fixture and an empty jar. The date parser is also tested directly, without a
 * jar.
 */
#include "net/Cookies.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono;

class CookieJarTest : public testing::Test {
protected:
  system_clock::time_point FNow = system_clock::from_time_t(1700000000);
  // The lambda captures the fixture, not the time, so the jar sees a changed FNow the next time it
  // asks. FNow is declared first and is therefore set before the jar is built.
  TCookieJar FJar{[this] { return FNow; }};
};

TEST_F(CookieJarTest, DomainAndPathRules) {
  FJar.Store("host=1", "www.example.com", "/games/list.txt");  // default path /games
  // Neither the leading dot nor the letter case of Domain counts. The cookie goes to example.com
  // and the hosts below it, but not to badexample.com, which merely ends in the same letters.
  FJar.Store("wide=2; Domain=.Example.COM; Path=/", "www.example.com", "/");
  FJar.Store("other=3; Domain=other.com", "www.example.com", "/"); // not the host's domain
  FJar.Store("tld=4; Domain=com", "www.example.com", "/");         // a bare top-level name
  FJar.Store("docs=5; Path=/docs", "www.example.com", "/");
  FJar.Store("noequals", "www.example.com", "/");
  FJar.Store("ctl=a\x01z", "www.example.com", "/");
  FJar.Store("ip=6; Domain=0.1", "127.0.0.1", "/"); // no domain cookies for addresses
  // Only host, wide and docs are kept.
  EXPECT_EQ(FJar.Count(), 3u);

  // Each row is a request's host, its path and the header expected. A cookie path matches whole
  // segments, so /games covers /games/x but not /gamesx. Longer paths come first: docs=5 precedes
  // wide=2 although it was stored later. Without a Domain a cookie stays with its exact host, so
  // a.b.example.com gets no docs.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"www.example.com", "/games/x", "host=1; wide=2"},
      {"www.example.com", "/games", "host=1; wide=2"},
      {"www.example.com", "/gamesx", "wide=2"},
      {"WWW.EXAMPLE.COM", "/docs/a", "docs=5; wide=2"},
      {"www.example.com", "/docsx", "wide=2"},
      {"example.com", "/games/x", "wide=2"},
      {"a.b.example.com", "/docs", "wide=2"},
      {"badexample.com", "/", ""},
      {"other.com", "/", ""},
  };
  for (const auto& [host, path, header] : cases) EXPECT_EQ(FJar.CookieHeader(host, path), header) << host << path;
}

TEST_F(CookieJarTest, ExpiryReplacementAndOrder) {
  FJar.Store("short=1; Max-Age=10", "h.example", "/");
  FJar.Store("dated=2; Expires=Wed, 21 Oct 2099 07:28:00 GMT", "h.example", "/");
  FJar.Store("both=3; Max-Age=5; Expires=Wed, 21 Oct 2099 07:28:00 GMT", "h.example", "/");
  FJar.Store("gone=4; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "h.example", "/");
  FJar.Store("deep=5; Path=/a/b", "h.example", "/");
  FJar.Store("ancient=7; Expires=Mon, 01 Jan 1601 00:00:00 GMT", "h.example", "/");
  // deep leads because its path is longer; the others follow in the order stored. gone and ancient
  // were past their dates on arrival, the latter with a date before 1970.
  EXPECT_EQ(FJar.CookieHeader("h.example", "/a/b/c"), "deep=5; short=1; dated=2; both=3");
  // Far-future dates are kept, not taken for dates in the past.
  FJar.Store("forever=8; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "far.example", "/");
  // The number doesn't fit in 64 bits. The cookie must still be kept, not wrap round to a time in
  // the past.
  FJar.Store("ages=9; Max-Age=99999999999999999999", "far.example", "/");
  EXPECT_EQ(FJar.CookieHeader("far.example", "/"), "forever=8; ages=9");

  // Six seconds on, both (5 s) has ended and short (10 s) has not; five more end short as well.
  // deep is missing only because its path doesn't match /.
  FNow += seconds(6);
  EXPECT_EQ(FJar.CookieHeader("h.example", "/"), "short=1; dated=2"); // Max-Age wins over Expires
  FNow += seconds(5);
  EXPECT_EQ(FJar.CookieHeader("h.example", "/"), "dated=2");

  FJar.Store("dated=new", "h.example", "/"); // replaced in place, a session cookie now
  FJar.Store("later=6", "h.example", "/");
  EXPECT_EQ(FJar.CookieHeader("h.example", "/"), "dated=new; later=6");
  FJar.Store("dated=x; Max-Age=0", "h.example", "/"); // deletion
  EXPECT_EQ(FJar.CookieHeader("h.example", "/"), "later=6");
}

// The default path for /dir/page is /dir, so a cookie without a usable Path is sent here but not
// to /other. The last Path counts even when it is empty or relative, and then means the default
// again. An Expires that can't be read leaves the earlier one in force.
TEST_F(CookieJarTest, ParserCases) {
  // Each Set-Cookie alone, from a response to h.example for /dir/page; then
  // the header for a request to /dir/page and to /other.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"caf\xC3\xA9=cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "caf\xC3\xA9=cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", ""},
      {"\xE9t\xE9=\xFF\x80", "\xE9t\xE9=\xFF\x80", ""},
      {"a=\"quoted, with = and spaces\"", "a=\"quoted, with = and spaces\"", ""},
      {"a=b\x01" "c", "", ""},
      {"a=b\tc", "", ""},
      {"a\x7F=b", "", ""},
      {"a=b\rX-Injected: 1", "", ""},
      {"a=b; Path=/other; Path=/dir", "a=b", ""},
      {"a=b; Path=/dir; Path=/other", "", "a=b"},
      {"a=b; Path=/other; Path=", "a=b", ""},
      {"a=b; Path=/other; Path=relative", "a=b", ""},
      {"a=b; Path=/", "a=b", "a=b"},
      {"a=b; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Expires=never", "", ""},
      {"n=" + std::string(4095, 'v'), "n=" + std::string(4095, 'v'), ""}, // 4,096 bytes of name and value
      {"n=" + std::string(4096, 'v'), "", ""},
  };
  for (const auto& [setCookie, here, elsewhere] : cases) {
    TCookieJar jar([this] { return FNow; });
    jar.Store(setCookie, "h.example", "/dir/page");
    // PrintToString makes control bytes readable in a failure message, and the cut to 60 bytes
    // keeps the 4 KB rows short.
    EXPECT_EQ(jar.CookieHeader("h.example", "/dir/page"), here) << testing::PrintToString(setCookie.substr(0, 60));
    EXPECT_EQ(jar.CookieHeader("h.example", "/other"), elsewhere) << testing::PrintToString(setCookie.substr(0, 60));
  }
}

TEST_F(CookieJarTest, LimitsEvictTheCookieStoredLongestAgo) {
  for (size_t i = 0; i < TCookieJar::MaxPerDomain; ++i) FJar.Store("c" + std::to_string(i) + "=1", "full.example", "/");
  FJar.Store("c0=refreshed", "full.example", "/"); // stored anew: now the newest
  FJar.Store("extra=1", "full.example", "/");
  EXPECT_EQ(FJar.Count(), TCookieJar::MaxPerDomain);
  const std::string header = FJar.CookieHeader("full.example", "/");
  EXPECT_TRUE(header.starts_with("c0=refreshed; c2=1; ")) << header; // c1 went, c0 keeps its place
  EXPECT_TRUE(header.ends_with("; extra=1")) << header;

  // An expired cookie goes before any live one is evicted.
  FJar.Store("short=1; Max-Age=1", "other.example", "/");
  FNow += seconds(2);
  // full.example is at its own limit, so the expired cookie of another domain doesn't make room
  // there: c2, now its oldest, goes too. That brings the total back to MaxPerDomain.
  FJar.Store("after=1", "full.example", "/");
  EXPECT_EQ(FJar.CookieHeader("full.example", "/").find("c2=1"), std::string::npos);
  EXPECT_EQ(FJar.Count(), TCookieJar::MaxPerDomain);

  TCookieJar jar([this] { return FNow; });
  // The count after the loops holds only while MaxCookies is a multiple of MaxPerDomain. No host
  // exceeds its own limit, so the next eviction comes from the limit on the whole jar.
  const size_t hosts = TCookieJar::MaxCookies / TCookieJar::MaxPerDomain;
  for (size_t h = 0; h < hosts; ++h)
    for (size_t i = 0; i < TCookieJar::MaxPerDomain; ++i)
      jar.Store("c" + std::to_string(i) + "=" + std::to_string(h), "h" + std::to_string(h) + ".example", "/");
  EXPECT_EQ(jar.Count(), TCookieJar::MaxCookies);
  jar.Store("new=1", "new.example", "/");
  EXPECT_EQ(jar.Count(), TCookieJar::MaxCookies);
  EXPECT_EQ(jar.CookieHeader("new.example", "/"), "new=1");
  EXPECT_EQ(jar.CookieHeader("h0.example", "/").find("c0="), std::string::npos); // the first one stored
  EXPECT_TRUE(jar.CookieHeader("h0.example", "/").starts_with("c1=0")) << jar.CookieHeader("h0.example", "/");
}

TEST_F(CookieJarTest, SecureCookiesNeverTravelInPlainText) {
  FJar.Store("s=1; Secure", "h.example", "/");
  EXPECT_EQ(FJar.Count(), 0u);
  // The last argument marks a TLS connection and is false when left out, both for storing and for
  // asking.
  FJar.Store("s=1; Secure", "h.example", "/", true);
  EXPECT_EQ(FJar.CookieHeader("h.example", "/"), "");
  EXPECT_EQ(FJar.CookieHeader("h.example", "/", true), "s=1");
}

TEST(CookieDates, BrowserStyleParsing) {
  const std::pair<std::string, std::time_t> good[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"6 nov 1994 8:49:37", 784111777},
  };
  for (const auto& [text, time] : good) {
    const auto parsed = ParseCookieDate(text);
    ASSERT_TRUE(parsed) << text;
    // The counts compare directly because the parsed time ticks in seconds. In 64-bit nanoseconds
    // the year 9999 would overflow.
    EXPECT_EQ(parsed->time_since_epoch().count(), time) << text;
  }
  for (const std::string bad : {"", "yesterday", "Wed, 32 Oct 2015 07:28:00 GMT", "21 Oct 2015", "Wed, 21 Foo 2015 07:28:00",
                                "99999999999999999999 Jan 12:00:00 2030"})
    EXPECT_FALSE(ParseCookieDate(bad)) << bad;
}

} // namespace
} // namespace ostrel
