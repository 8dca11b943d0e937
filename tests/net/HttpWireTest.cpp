// The client against a scripted server: the exact request bytes, and each
// way a response can be framed, fail or end early.
#include "net/Http.h"

#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ostrel {
namespace {

using test::TScriptedServer;
using test::TScriptStep;

using test::Ok;

std::string ExpectedRequest(const TScriptedServer& server, const std::string& target, const std::string& cookie = "") {
  return test::ExpectedRequest(server.Port(), target, cookie);
}

// The text of the error that `Get` raises, or "" when it succeeds.
std::string ErrorOf(THttpClient& client, const std::string& address, std::string* body = nullptr) {
  std::string sink;
  try {
    client.Get(address, body ? *body : sink);
  } catch (const EOstrelError& e) {
    return e.what();
  }
  return "";
}

TEST(HttpAddress, RequestTargets) {
  const std::tuple<std::string, std::string, std::string, int> cases[] = {
      {"http://h/_flashers_/info.txt", "/_flashers_/info.txt", "h", 80},
      {"HTTP://h:8080", "/", "h", 8080},
      {"http://h?x=1", "/?x=1", "h", 80},
      {"http://h/a b/c", "/a%20b/c", "h", 80},
      {"http://h\\games\\x.jpg?q=a\\b#frag\\x", "/games/x.jpg?q=a%5Cb", "h", 80},
      {"http:\\\\h\\x", "/x", "h", 80},
      {"http://h/Puzzle World/index.html", "/Puzzle%20World/index.html", "h", 80},
      {"http://h/\xC3\xA9\"<>^`{|}%41", "/%C3%A9%22%3C%3E%5E%60%7B%7C%7D%41", "h", 80},
      {"http://h/a\tb\x7F", "/a%09b%7F", "h", 80},
      {"http://h/x#", "/x", "h", 80},
      {"http://[::1]:81/x", "/x", "[::1]", 81},
      {"http://h:/x", "/x", "h", 80},
  };
  for (const auto& [address, target, host, port] : cases) {
    const THttpTarget t = ParseHttpAddress(address);
    EXPECT_EQ(t.Target, target) << address;
    EXPECT_EQ(t.Host, host) << address;
    EXPECT_EQ(t.Port, port) << address;
  }
  for (const std::string bad : {"https://h/", "ftp://h/x", "h/path", "", "http://", "http:///x", "http://ho st/",
                                "http://h\r\nX-Evil: 1/", "http://h\r\n/", "http://user@h/", "http://h:99999/",
                                "http://h:0/", "http://h:8a/", "http://[::1/", "http://[zz]/", "http://h\xC3\xA9/"})
    EXPECT_THROW(ParseHttpAddress(bad), EHttpProtocolError) << testing::PrintToString(bad);
}

TEST(HttpClient, SendsTheRequestExactlyAndReusesTheConnection) {
  TScriptedServer server({{Ok("one")}, {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2; Path=/\r\n\r\ntwo"},
                          {Ok("three")}});
  THttpClient client;
  std::string body = "kept:";
  client.Get(server.Address("/_flashers_/info.txt"), body);
  EXPECT_EQ(body, "kept:one"); // appended from the buffer's position on
  EXPECT_EQ(client.GetText(server.Address("/_flashers_/x y.jpg#top")), "two");
  EXPECT_EQ(client.GetText(server.Address("/_flashers_/version.txt")), "three");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Bytes, ExpectedRequest(server, "/_flashers_/info.txt"));
  EXPECT_EQ(requests[1].Bytes, ExpectedRequest(server, "/_flashers_/x%20y.jpg"));
  EXPECT_EQ(requests[2].Bytes, ExpectedRequest(server, "/_flashers_/version.txt", "a=1; b=2"));
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(client.ConnectionCount(), 1);
}

TEST(HttpClient, ConnectsDirectlyWhateverTheProxySettingsSay) {
  TScriptedServer server({{Ok("direct")}});
  TScriptedServer proxy({{Ok("via the proxy")}});
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
    ::setenv(name, proxy.Address("/").c_str(), 1);
  THttpClient client;
  const std::string body = client.GetText(server.Address("/x"));
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  EXPECT_EQ(body, "direct");
  EXPECT_EQ(proxy.Connections(), 0);
}

TEST(HttpClient, BodyFramings) {
  TScriptedServer server({
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nafter"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n"},
      {"HTTP/1.1 204 No Content\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nc1", true},
      {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nc2", true},
      {"HTTP/1.1 200 OK\r\n\r\nuntil the end", true},
      {Ok("last")},
  });
  THttpClient client;
  const std::pair<std::string, int> expected[] = {{"after", 1}, {"Wikipedia", 1}, {"", 1},    {"", 1},
                                                  {"c1", 1},    {"c2", 2},        {"until the end", 3}, {"last", 4}};
  for (const auto& [body, connections] : expected) {
    EXPECT_EQ(client.GetText(server.Address("/")), body);
    EXPECT_EQ(client.ConnectionCount(), connections) << body;
  }
}

TEST(HttpClient, StatusesOtherThan2xxFailWithTheStatusLine) {
  TScriptedServer server({
      {"HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved"},
      {"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nnot\r\n0\r\n\r\n"},
      {"HTTP/1.0 500 Internal Server Error\r\n\r\nbroken", true},
      {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"},
      {Ok("fine")},
      {"HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n"},     // no reason phrase
      {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"},
      {"HTTP/1.1 099 X\r\nContent-Length: 0\r\n\r\n"},  // shown as it came, not as 99
      {"HTTP/1.1 503 Service Unavailable \r\nContent-Length: 0\r\n\r\n"},
  });
  THttpClient client;
  std::string body;
  EXPECT_EQ(ErrorOf(client, server.Address("/a"), &body), "HTTP/1.1 301 Moved Permanently");
  EXPECT_EQ(body, ""); // a failed body is read and dropped
  EXPECT_EQ(ErrorOf(client, server.Address("/b")), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(ErrorOf(client, server.Address("/c")), "HTTP/1.0 500 Internal Server Error");
  EXPECT_EQ(ErrorOf(client, server.Address("/d")), "HTTP/1.1 302 Found");
  EXPECT_EQ(client.GetText(server.Address("/e")), "fine");
  EXPECT_EQ(ErrorOf(client, server.Address("/f")), "HTTP/1.1 404");
  EXPECT_EQ(client.GetText(server.Address("/g")), "ok");
  EXPECT_EQ(ErrorOf(client, server.Address("/h")), "HTTP/1.1 099 X");
  EXPECT_EQ(ErrorOf(client, server.Address("/i")), "HTTP/1.1 503 Service Unavailable ");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 9u); // no redirect followed
  EXPECT_TRUE(requests[4].Bytes.starts_with("GET /e "));
  EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpClient, TransferEventsForEveryBody) {
  TScriptedServer server({{Ok(std::string(200000, 'x'))},
                          {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"},
                          {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"},
                          {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true}});
  THttpClient client;
  std::vector<std::string> events;
  std::int64_t last = 0;
  client.Events.WorkBegin = [&](std::int64_t n) { events.push_back("begin " + std::to_string(n)); last = 0; };
  client.Events.Work = [&](std::int64_t n) {
    EXPECT_GT(n, last);
    last = n;
  };
  client.Events.WorkEnd = [&] { events.push_back("end " + std::to_string(last)); };

  EXPECT_EQ(client.GetText(server.Address("/big")).size(), 200000u);
  EXPECT_NE(ErrorOf(client, server.Address("/missing")), "");
  EXPECT_EQ(client.GetText(server.Address("/chunked")), "ab");
  EXPECT_EQ(ErrorOf(client, server.Address("/short")), "Connection Closed Gracefully.");
  const std::vector<std::string> expected = {"begin 200000", "end 200000", "begin 3", "end 3",
                                             "begin 0",      "end 2",      "begin 10", "end 5"};
  EXPECT_EQ(events, expected);
}

TEST(HttpClient, AFailingEventHandlerLeavesNoHalfReadConnection) {
  TScriptedServer server({{Ok(std::string(300000, 'x'))}, {Ok("begin")}, {Ok("partial")}, {Ok("next")}});
  THttpClient client;
  int ends = 0;
  client.Events.Work = [](std::int64_t) { throw EOstrelError("stopped by the handler"); };
  client.Events.WorkEnd = [&] { ++ends; };
  std::string body = "kept";
  EXPECT_EQ(ErrorOf(client, server.Address("/big"), &body), "stopped by the handler");
  EXPECT_EQ(body, "kept");
  EXPECT_EQ(ends, 1);
  client.Events.Work = nullptr;
  client.Events.WorkBegin = [](std::int64_t) { throw EOstrelError("stopped at the start"); };
  EXPECT_EQ(ErrorOf(client, server.Address("/begin"), &body), "stopped at the start");
  EXPECT_EQ(body, "kept");
  EXPECT_EQ(ends, 2);
  client.Events.WorkBegin = nullptr;

  client.Events.Work = [&](std::int64_t) { client.GetText(server.Address("/again")); };
  EXPECT_EQ(ErrorOf(client, server.Address("/next")), "The HTTP client is busy with another request");
  client.Events.Work = nullptr;
  EXPECT_EQ(client.GetText(server.Address("/last")), "next");
  EXPECT_EQ(client.ConnectionCount(), 4);
  EXPECT_EQ(ends, 4);
}

TEST(HttpClient, EarlyCloseAndStaleConnections) {
  TScriptedServer server({
      {"", true},                        // closes without a word
      {"HTTP/1.1 200 OK\r\nContent-", true}, // closes inside the header
      {Ok("fresh"), true},               // closes an idle keep-alive connection
      {Ok("again")},
  });
  THttpClient client;
  std::string body = "kept";
  EXPECT_EQ(ErrorOf(client, server.Address("/1"), &body), "Connection Closed Gracefully.");
  EXPECT_EQ(ErrorOf(client, server.Address("/2"), &body), "Connection Closed Gracefully.");
  EXPECT_EQ(body, "kept");
  EXPECT_EQ(client.GetText(server.Address("/3")), "fresh");
  // Once the close has arrived, the next request notices it and connects anew.
  ASSERT_TRUE(server.WaitForClosedConnections(3, 5000));
  EXPECT_EQ(client.GetText(server.Address("/4")), "again");
  EXPECT_EQ(server.Connections(), 4);
}

TEST(HttpClient, MalformedResponsesFailCleanly) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 abc OK\r\n\r\n", "Invalid HTTP response: malformed status line"},
      {"garbage\r\n\r\n", "Invalid HTTP response: malformed status line"},
      {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "Invalid HTTP response: malformed header line"},
      {"HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\n", "Invalid HTTP response: bad Content-Length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "Invalid HTTP response: bad Content-Length"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", "Invalid HTTP response: bad chunk in chunked body"},
      {"HTTP/1.1 200 OK\r\nX-Big: " + std::string(3 << 20, 'a') + "\r\n\r\n", "Invalid HTTP response: header too large"},
  };
  for (const auto& [reply, text] : cases) {
    TScriptedServer server({{reply, true}, {Ok("next")}});
    THttpClient client;
    EXPECT_EQ(ErrorOf(client, server.Address("/")), text) << reply.substr(0, 60);
    EXPECT_EQ(client.GetText(server.Address("/")), "next"); // the client stays usable
  }
}

TEST(HttpClient, OnlyASingleFinalChunkedCodingIsAccepted) {
  const std::string chunkedBody = "\r\n\r\n2\r\nok\r\n0\r\n\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"Transfer-Encoding: chunked", "ok"},
      {"Transfer-Encoding: Chunked ", "ok"},
      {"Transfer-Encoding: gzip", ""},
      {"Transfer-Encoding: gzip, chunked", ""},
      {"Transfer-Encoding: chunked, chunked", ""},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked", ""},
      {"Transfer-Encoding: identity", ""},
      {"Transfer-Encoding: chunked;q=1", ""},
  };
  for (const auto& [header, body] : cases) {
    TScriptedServer server({{"HTTP/1.1 200 OK\r\n" + header + chunkedBody}, {Ok("next")}});
    THttpClient client;
    std::string received;
    EXPECT_EQ(ErrorOf(client, server.Address("/"), &received), body.empty() ? "Invalid HTTP response: unsupported Transfer-Encoding" : "") << header;
    EXPECT_EQ(received, body) << header;
    EXPECT_EQ(client.GetText(server.Address("/")), "next") << header;
  }
}

TEST(HttpClient, ChunkedBodiesAndTrailers) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string bigTrailer;
  while (bigTrailer.size() <= 64 * 1024) bigTrailer += "X-Filler: " + std::string(90, 'f') + "\r\n";
  const std::string longExtension = "1;x=" + std::string(64 * 1024, 'e') + "\r\na\r\n0\r\n\r\n";
  const std::pair<std::string, std::string> cases[] = {
      // Fields in a trailer are read and ignored, whatever they are.
      {"3\r\nabc\r\n0\r\nContent-Length: 5\r\nTransfer-Encoding: gzip\r\nSet-Cookie: t=1\r\n\r\n", "abc"},
      {"A;name=\"a;b\"\r\n0123456789\r\n0;last\r\n\r\n", "0123456789"},
      {"0000000000000000000002\r\nhi\r\n0\r\n\r\n", "hi"},
      {"2\r\nab\r\n0\r\n" + bigTrailer + "\r\n", "Invalid HTTP response: trailer too large"},
      {longExtension, "Invalid HTTP response: chunk-size line too long"},
      {"1FFFFFFFFFFFFFFFF\r\nab\r\n0\r\n\r\n", "Invalid HTTP response: bad chunk in chunked body"},
      {"2 x\r\nab\r\n0\r\n\r\n", "Invalid HTTP response: bad chunk in chunked body"},
      {"\r\nab\r\n0\r\n\r\n", "Invalid HTTP response: bad chunk in chunked body"},
      {"2\r\nabc\r\n0\r\n\r\n", "Invalid HTTP response: bad chunk in chunked body"},
      {"5\r\nab", "Connection Closed Gracefully."},
      {"2\r\nab\r\n0\r\nX-Cut: y", "Connection Closed Gracefully."},
  };
  for (const auto& [body, outcome] : cases) {
    const bool ok = !outcome.starts_with("Invalid") && !outcome.starts_with("Connection");
    TScriptedServer server({{head + body, !ok}, {Ok("next")}});
    THttpClient client;
    std::string received = "kept:";
    EXPECT_EQ(ErrorOf(client, server.Address("/"), &received), ok ? "" : outcome) << body.substr(0, 40);
    EXPECT_EQ(received, ok ? "kept:" + outcome : "kept:") << body.substr(0, 40);
    EXPECT_EQ(client.GetText(server.Address("/")), "next") << body.substr(0, 40);
    EXPECT_EQ(client.ConnectionCount(), ok ? 1 : 2) << body.substr(0, 40);
    EXPECT_EQ(client.Cookies().Count(), 0u); // a trailer sets nothing
  }
}

TEST(HttpClient, WhatAServerSendsWithoutEndIsBounded) {
  const std::string block(16 * 1024, 'x');
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", block, "Response too large"},
      {"HTTP/1.1 200 OK\r\n" + chunked, "4000\r\n" + block + "\r\n", "Response too large"},
      {"HTTP/1.1 404 Not Found\r\n\r\n", block, "HTTP/1.1 404 Not Found"},
      {"HTTP/1.1 404 Not Found\r\n" + chunked + "1;x=", block, "Invalid HTTP response: chunk-size line too long"},
      {"HTTP/1.1 404 Not Found\r\n" + chunked + "0\r\n", "X-Trailer: " + block + "\r\n", "Invalid HTTP response: trailer too large"},
      {"HTTP/1.1 200 OK\r\nX-Header: ", block, "Invalid HTTP response: header too large"},
      {"HTTP/1.1 200 ", block, "Invalid HTTP response: header too large"},
  };
  for (const auto& [reply, endless, text] : cases) {
    TScriptedServer server({{reply, false, endless}, {Ok("next")}});
    THttpClient client;
    std::string body = "kept";
    try {
      client.Get(server.Address("/"), body, 1 << 20);
      ADD_FAILURE() << reply;
    } catch (const EOstrelError& e) {
      EXPECT_EQ(e.what(), text) << reply;
    }
    EXPECT_EQ(body, "kept") << reply;
    EXPECT_EQ(client.GetText(server.Address("/")), "next") << reply;
  }
}

TEST(HttpClient, ABodyOverTheMaximumIsRefusedAtItsContentLength) {
  TScriptedServer server({{Ok(std::string(1000, 'a'))},
                          {Ok(std::string(1001, 'b'))},
                          {"HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\nabc", false, "", true},
                          {"HTTP/1.1 404 Not Found\r\nContent-Length: 999999999999\r\n\r\nabc", false, "", true}});
  THttpClient client;
  client.Timeouts().Read = std::chrono::seconds(30); // a client that waited for the body would show here
  std::vector<std::int64_t> begins;
  client.Events.WorkBegin = [&](std::int64_t n) { begins.push_back(n); };
  std::string body;
  client.Get(server.Address("/exact"), body, 1000);
  EXPECT_EQ(body.size(), 1000u);
  body.clear();
  EXPECT_THROW(client.Get(server.Address("/over"), body, 1000), EResponseTooLarge);
  EXPECT_EQ(body, "");
  EXPECT_THROW(client.Get(server.Address("/announced"), body), EResponseTooLarge);
  EXPECT_EQ(ErrorOf(client, server.Address("/missing")), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(begins, (std::vector<std::int64_t>{1000, 1001, 999999999999, 999999999999}));
}

class HttpTimeoutTest : public testing::Test {
protected:
  THttpClient FClient;
  void SetUp() override {
    EXPECT_EQ(FClient.Timeouts().Connect, std::chrono::seconds(30));
    EXPECT_EQ(FClient.Timeouts().Read, std::chrono::seconds(60));
    FClient.Timeouts() = {std::chrono::milliseconds(200), std::chrono::milliseconds(200)};
  }
};

TEST_F(HttpTimeoutTest, AConnectThatNeverEnds) {
  test::TUnacceptingServer server(true);
  int waits = 0; // a splash repaints meanwhile, and the time-out stays
  FClient.Waiting = [&] { ++waits; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(FClient, server.Address("/")), "Connect timed out.");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GE(waits, 1);
  TScriptedServer good({{Ok("fine")}});
  EXPECT_EQ(FClient.GetText(good.Address("/")), "fine");
}

TEST_F(HttpTimeoutTest, AServerThatStopsSending) {
  TScriptedServer server({
      {"", false, "", true}, // accepts and never answers
      {"HTTP/1.1 200 OK\r\nContent-", false, "", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, "", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", false, "", true},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nabc", false, "", true},
      {Ok("after")},
  });
  int begins = 0, ends = 0;
  FClient.Events.WorkBegin = [&](std::int64_t) { ++begins; };
  FClient.Events.WorkEnd = [&] { ++ends; };
  for (const char* path : {"/silent", "/header", "/body", "/chunk", "/missing"}) {
    std::string body = "kept";
    EXPECT_EQ(ErrorOf(FClient, server.Address(path), &body), "Read timed out.") << path;
    EXPECT_EQ(body, "kept") << path;
  }
  EXPECT_EQ(begins, 3);
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(FClient.GetText(server.Address("/after")), "after");
  EXPECT_EQ(server.Connections(), 6);
}

// The thumbnails of a start-up go pipelined: a server that stalls there
// must not keep the splash up for good either.
TEST_F(HttpTimeoutTest, APipelinedRunThatStalls) {
  TScriptedServer server({{Ok("one")}, {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, "", true}});
  std::vector<std::string> bodies;
  int waits = 0;
  FClient.Waiting = [&] { ++waits; };
  const auto start = std::chrono::steady_clock::now();
  try {
    FClient.GetPipelined({server.Address("/1"), server.Address("/2"), server.Address("/3")},
                         [&](size_t, std::string& body) { bodies.push_back(body); });
    ADD_FAILURE() << "no time-out";
  } catch (const EOstrelError& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
    EXPECT_EQ(e.Address(), server.Address("/2"));
  }
  EXPECT_EQ(bodies, std::vector<std::string>{"one"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GE(waits, 1);
}

TEST_F(HttpTimeoutTest, AServerThatReadsNothing) {
  test::TUnacceptingServer server(false);
  // More than the socket buffers of both ends take, so the write must wait.
  EXPECT_EQ(ErrorOf(FClient, server.Address("/" + std::string(64 << 20, 'a'))), "Write timed out.");
}

TEST(HttpClient, SocketErrors) {
  THttpClient client;
  EXPECT_EQ(ErrorOf(client, "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/"),
            "Socket Error # 111\nConnection refused.");
  // A label over 63 characters fails in the resolver itself, with no query sent.
  const std::string unresolved = ErrorOf(client, "http://" + std::string(70, 'a') + ".invalid/");
  EXPECT_TRUE(unresolved.starts_with("Socket Error # ")) << unresolved;
  EXPECT_TRUE(unresolved.ends_with("\nHost not found.")) << unresolved;
  EXPECT_EQ(ErrorOf(client, "https://127.0.0.1/"),
            "Unsupported address \"https://127.0.0.1/\": only http:// addresses can be fetched");
}

// The address a failing request leaves on its error.
TEST(ErrorAddress, EveryFailedRequestCarriesItsAddress) {
  THttpClient client;
  std::string body;
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/_flashers_/info.txt";
  for (const std::string& address : {refused, std::string("ftp://example.com/x")}) {
    try {
      client.Get(address, body);
      ADD_FAILURE() << address << " was fetched";
    } catch (const EOstrelError& e) {
      EXPECT_EQ(e.Address(), address) << e.what();
    }
  }
  EXPECT_EQ(EOstrelError("text").Address(), "");
}

} // namespace
} // namespace ostrel
