// The client against a scripted server: the exact request bytes, the
// connection kept or given up, the transfer events, time-outs and errors.
#include "net/Http.h"

#include "tests/net/ErrorOf.h"
#include "tests/support/Environment.h"
#include "tests/support/ScriptedServer.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace ostrel {
namespace {

using test::TScriptedServer;
using test::TScriptStep;

using test::ErrorOf;
using test::Ok;

// Fills in the port of this test's server, which the expected request depends on. `cookie` is the
// whole value the client should send, and it stays empty as long as no answer has set one.
std::string ExpectedRequest(const TScriptedServer& server, const std::string& target, const std::string& cookie = "") {
  return test::ExpectedRequest(server.Port(), target, cookie);
}

TEST(HttpClient, SendsTheRequestExactlyAndReusesTheConnection) {
  // The second answer sets two cookies, one with a path and one without. They can show up only in
  // the third request.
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
  // The space is sent as %20, and the fragment after # is not sent at all.
  EXPECT_EQ(requests[1].Bytes, ExpectedRequest(server, "/_flashers_/x%20y.jpg"));
  // Both cookies travel in one value, in the order in which they were set.
  EXPECT_EQ(requests[2].Bytes, ExpectedRequest(server, "/_flashers_/version.txt", "a=1; b=2"));
  // Counted at both ends: the server saw one connection and the client says it opened one.
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(client.ConnectionCount(), 1);
}

TEST(HttpClient, ConnectsDirectlyWhateverTheProxySettingsSay) {
  TScriptedServer server({{Ok("direct")}});
  TScriptedServer proxy({{Ok("via the proxy")}});
  std::string body;
  {
    test::TEnvironment environment;
    // Both spellings are set, as programs differ in which one they read. They are in place before
    // the client is made, so a client that looked at them on construction would be caught too.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      environment.Set(name, proxy.Address("/").c_str());
    THttpClient client;
    body = client.GetText(server.Address("/x"));
  }
  EXPECT_EQ(body, "direct");
  // The proxy has an answer ready, so a client that used it would fail on the body as well as
  // here.
  EXPECT_EQ(proxy.Connections(), 0);
}

TEST(HttpClient, TransferEventsForEveryBody) {
  // The replies are a large body, the body of a failing status, a chunked body and one that closes
  // after 5 of its 10 bytes.
  TScriptedServer server({{Ok(std::string(200000, 'x'))},
                          {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"},
                          {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"},
                          {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true}});
  THttpClient client;
  std::vector<std::string> events;
  std::int64_t last = 0;
  // Resets the running total, so that each body is counted from zero.
  client.Events.WorkBegin = [&](std::int64_t n) { events.push_back("begin " + std::to_string(n)); last = 0; };
  client.Events.Work = [&](std::int64_t n) {
    // Totals must rise strictly within a body: an event without new bytes would fail here.
    EXPECT_GT(n, last);
    last = n;
  };
  client.Events.WorkEnd = [&] { events.push_back("end " + std::to_string(last)); };

  EXPECT_EQ(client.GetText(server.Address("/big")).size(), 200000u);
  EXPECT_NE(ErrorOf(client, server.Address("/missing")), "");
  EXPECT_EQ(client.GetText(server.Address("/chunked")), "ab");
  EXPECT_EQ(ErrorOf(client, server.Address("/short")), "Connection Closed Gracefully.");
  // A chunked body begins with 0 because its length isn't known, and ends with 2, as the chunk
  // framing isn't counted. The body cut short still gets its end, with the 5 bytes that came.
  const std::vector<std::string> expected = {"begin 200000", "end 200000", "begin 3", "end 3",
                                             "begin 0",      "end 2",      "begin 10", "end 5"};
  EXPECT_EQ(events, expected);
}

TEST(HttpClient, AFailingEventHandlerLeavesNoHalfReadConnection) {
  // One reply for each request that reaches the server. "partial" is never checked: it goes to the
  // request whose handler calls the client again.
  TScriptedServer server({{Ok(std::string(300000, 'x'))}, {Ok("begin")}, {Ok("partial")}, {Ok("next")}});
  THttpClient client;
  int ends = 0;
  // Throws at the first progress event, while most of the 300000 bytes may still be unread.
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
  // The end is reported even when the begin handler itself threw, so begins and ends stay paired
  // for whoever shows the progress.
  EXPECT_EQ(ends, 2);
  client.Events.WorkBegin = nullptr;

  // The handler uses the client that is calling it. The inner request is refused before it reaches
  // the server, and its error passes through the handler and fails the outer request.
  client.Events.Work = [&](std::int64_t) { client.GetText(server.Address("/again")); };
  EXPECT_EQ(ErrorOf(client, server.Address("/next")), "The HTTP client is busy with another request");
  client.Events.Work = nullptr;
  // Gets the fourth reply. Had the inner request gone out, it would have used this one up.
  EXPECT_EQ(client.GetText(server.Address("/last")), "next");
  // Each of the three failures costs its connection, and the last request opens the fourth.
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
  // A close before any answer on a new connection is an error, not a reason to try again. A silent
  // retry would use up the second reply and shift all that follow.
  EXPECT_EQ(ErrorOf(client, server.Address("/1"), &body), "Connection Closed Gracefully.");
  EXPECT_EQ(ErrorOf(client, server.Address("/2"), &body), "Connection Closed Gracefully.");
  EXPECT_EQ(body, "kept");
  EXPECT_EQ(client.GetText(server.Address("/3")), "fresh");
  // Once the close has arrived, the next request notices it and connects anew.
  ASSERT_TRUE(server.WaitForClosedConnections(3, 5000));
  EXPECT_EQ(client.GetText(server.Address("/4")), "again");
  // Four replies on four connections, so no request was sent twice.
  EXPECT_EQ(server.Connections(), 4);
}

TEST(HttpClient, ABodyOverTheMaximumIsRefusedAtItsContentLength) {
  // The first two replies sit on either side of the maximum of 1000. The other two announce a huge
  // length, send 3 bytes and then keep the connection open without sending more.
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
  // No maximum is passed here, so it is the client's own default that refuses the announced
  // length.
  EXPECT_THROW(client.Get(server.Address("/announced"), body), EResponseTooLarge);
  // A failing status keeps its own error even when its body is too large to be read and dropped.
  EXPECT_EQ(ErrorOf(client, server.Address("/missing")), "HTTP/1.1 404 Not Found");
  // The begin event comes for refused bodies too, with the length that the server announced.
  EXPECT_EQ(begins, (std::vector<std::int64_t>{1000, 1001, 999999999999, 999999999999}));
}

// Checks the default time-outs before each test, then cuts both to 200 ms so that a stall shows
// quickly. Each test gets its own fixture and so a fresh client.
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
  // With `true` the connect itself never completes. The server made with `false` further down lets
  // the client connect but reads nothing.
  test::TUnacceptingServer server(true);
  int waits = 0; // a splash repaints meanwhile, and the time-out stays
  FClient.Waiting = [&] { ++waits; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(FClient, server.Address("/")), "Connect timed out.");
  // The lower bound shows that calls to `Waiting` don't cut the time-out short. The upper bound
  // leaves room for a slow machine but stays well under the default of 30 seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GE(waits, 1);
  TScriptedServer good({{Ok("fine")}});
  EXPECT_EQ(FClient.GetText(good.Address("/")), "fine");
}

TEST_F(HttpTimeoutTest, AServerThatStopsSending) {
  // The stalls come one stage later each time: before the header, inside it, inside a body with a
  // length, inside a chunk, and inside the body of a failing status.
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
  // Only three of the five get as far as a body: /body, /chunk and /missing. The other two stall
  // before the header is complete, so they report neither a begin nor an end.
  EXPECT_EQ(begins, 3);
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(FClient.GetText(server.Address("/after")), "after");
  // Each time-out gives its connection up, since a late answer on it could be taken for the next
  // one. That makes five, and one more for /after.
  EXPECT_EQ(server.Connections(), 6);
}

// The thumbnails of a start-up go pipelined: a server that stalls there
// must not keep the splash up for good either.
TEST_F(HttpTimeoutTest, APipelinedRunThatStalls) {
  // Three requests are made but only two replies are scripted, as the run must stop at the second.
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
    // The error names the request whose answer stalled, not the first or the last of the run.
    EXPECT_EQ(e.Address(), server.Address("/2"));
  }
  // The first body was handed over although the run failed later, so a caller has to expect part
  // of the results before an error.
  EXPECT_EQ(bodies, std::vector<std::string>{"one"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GE(waits, 1);
}

TEST_F(HttpTimeoutTest, AServerThatReadsNothing) {
  // The address is 64 MiB long, which makes the request itself the thing that stalls.
  test::TUnacceptingServer server(false);
  // More than the socket buffers of both ends take, so the write must wait.
  EXPECT_EQ(ErrorOf(FClient, server.Address("/" + std::string(64 << 20, 'a'))), "Write timed out.");
}

TEST(HttpClient, SocketErrors) {
  THttpClient client;
  // The number for a refused connection differs between platforms, so it is taken from the library
  // instead of being written out.
  EXPECT_EQ(ErrorOf(client, "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/"),
            "Socket Error # " + std::to_string(boost::asio::error::connection_refused) + "\nConnection refused.");
  // A label over 63 characters fails in the resolver itself, with no query sent.
  const std::string unresolved = ErrorOf(client, "http://" + std::string(70, 'a') + ".invalid/");
  // The number in between is the resolver's own and is not fixed here, so only the start and the
  // end of the text are checked.
  EXPECT_TRUE(unresolved.starts_with("Socket Error # ")) << unresolved;
  EXPECT_TRUE(unresolved.ends_with("\nHost not found.")) << unresolved;
  EXPECT_EQ(ErrorOf(client, "ftp://127.0.0.1/"),
            "Unsupported address \"ftp://127.0.0.1/\": only http:// and https:// addresses can be fetched");
}

// The address a failing request leaves on its error.
TEST(ErrorAddress, EveryFailedRequestCarriesItsAddress) {
  THttpClient client;
  std::string body;
  // One address fails while connecting, the other before any connection is tried. Both errors must
  // carry the address exactly as it was given.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/_flashers_/info.txt";
  for (const std::string& address : {refused, std::string("ftp://example.com/x")}) {
    try {
      client.Get(address, body);
      ADD_FAILURE() << address << " was fetched";
    } catch (const EOstrelError& e) {
      EXPECT_EQ(e.Address(), address) << e.what();
    }
  }
  // An error made from a text alone has no address, so the ones above got theirs from the failing
  // request.
  EXPECT_EQ(EOstrelError("text").Address(), "");
}

} // namespace
} // namespace ostrel
