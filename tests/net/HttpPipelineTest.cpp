// Pipelined GETs: the same requests as one at a time, the answers in order,
// and the servers that close in the middle of a run.
#include "net/Http.h"

#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SpecialFiles.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace ostrel {
namespace {

using test::TRawServer;
using test::TScriptedServer;
using test::TScriptStep;

using test::Ok;

std::string Request(std::uint16_t port, const std::string& target, const std::string& cookie = "") {
  return test::ExpectedRequest(port, target, cookie);
}

std::vector<std::string> Addresses(const TScriptedServer& server, int n) {
  std::vector<std::string> addresses;
  for (int i = 0; i < n; ++i) addresses.push_back(server.Address("/_flashers_/g" + std::to_string(i) + ".jpg"));
  return addresses;
}

// The bodies handed on and those taken back, and the error ("" for none).
struct TRun {
  std::vector<std::string> Bodies;
  std::vector<size_t> Withdrawn;
  std::string Error;
  std::string ErrorAddress;
  std::vector<size_t> Requested; // the bodies handed on at each call of the hook
};

TRun Fetch(THttpClient& client, const std::vector<std::string>& addresses) {
  TRun run;
  try {
    client.GetPipelined(
        addresses,
        [&](size_t index, std::string& body) {
          EXPECT_EQ(index, run.Bodies.size());
          run.Bodies.push_back(body);
        },
        MaxTextBody, [&](size_t index) { run.Withdrawn.push_back(index); },
        [&] { run.Requested.push_back(run.Bodies.size()); });
  } catch (const EOstrelError& e) {
    run.Error = e.what();
    run.ErrorAddress = e.Address();
  }
  return run;
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> bodies;
  for (int i = 0; i < n; ++i) bodies.push_back("picture " + std::to_string(i));
  return bodies;
}

TEST(HttpPipeline, ExactlyTheRequestsOfOneAtATimeOnOneConnection) {
  const int n = 40;
  std::vector<TScriptStep> script = {{Ok("catalog", "Set-Cookie: s=1\r\n")}};
  for (const std::string& body : Numbered(n)) script.push_back({Ok(body)});
  script.push_back({Ok("version")});
  TScriptedServer server(script);
  THttpClient client;

  EXPECT_EQ(client.GetText(server.Address("/_flashers_/info.txt")), "catalog");
  const TRun run = Fetch(client, Addresses(server, n));
  EXPECT_EQ(run.Error, "");
  EXPECT_EQ(run.Bodies, Numbered(n));
  EXPECT_EQ(run.Requested, std::vector<size_t>{0}); // once, before the first answer
  EXPECT_EQ(client.GetText(server.Address("/_flashers_/version.txt")), "version");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), n + 2u);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(requests[i + 1].Bytes, Request(server.Port(), "/_flashers_/g" + std::to_string(i) + ".jpg", "s=1")) << i;
    EXPECT_EQ(requests[i + 1].Connection, 1);
  }
  EXPECT_EQ(client.ConnectionCount(), 1);
}

TEST(HttpPipeline, ServersThatCloseGetTheUnansweredRequestsAgain) {
  const int n = 6;
  const std::vector<std::string> bodies = Numbered(n);
  struct TCase {
    const char* Name;
    std::vector<TScriptStep> Script;
    int Connections;
  };
  const auto each = [&](auto reply) {
    std::vector<TScriptStep> script;
    for (const std::string& body : bodies) script.push_back({reply(body), true});
    return script;
  };
  std::vector<TScriptStep> idle = {{Ok(bodies[0])}, {Ok(bodies[1]), true}}; // closes without a word
  for (int i = 2; i < n; ++i) idle.push_back({Ok(bodies[i])});
  const TCase cases[] = {
      {"Connection: close", each([](const std::string& b) { return Ok(b, "Connection: close\r\n"); }), n},
      {"HTTP/1.0", each([](const std::string& b) { return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b; }), n},
      {"idle close", idle, 2},
  };
  for (const TCase& c : cases) {
    TScriptedServer server(c.Script);
    THttpClient client;
    const TRun run = Fetch(client, Addresses(server, n));
    EXPECT_EQ(run.Error, "") << c.Name;
    EXPECT_EQ(run.Bodies, bodies) << c.Name;
    EXPECT_EQ(run.Requested, std::vector<size_t>{0}) << c.Name; // not again for the requests sent again
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), size_t(n)) << c.Name;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(requests[i].Bytes, Request(server.Port(), "/_flashers_/g" + std::to_string(i) + ".jpg")) << c.Name << i;
    EXPECT_EQ(client.ConnectionCount(), c.Connections) << c.Name;
    // A server that closed after its first answer gets nothing sent ahead of
    // an answer again; one that answered more keeps pipelining.
    for (const auto& r : server.Unanswered()) EXPECT_EQ(r.Connection, 1) << c.Name;
  }
}

// The idle hook runs where a read finds nothing more yet: a server that
// holds an answer back makes the client wait there, with the answers
// before it handed on.
TEST(HttpPipeline, TheIdleHookRunsWhereTheServerHasSentNothingMoreYet) {
  const std::vector<std::string> bodies = Numbered(3);
  TScriptedServer server({{Ok(bodies[0])}, {.Reply = Ok(bodies[1]), .DelayMs = 100}, {Ok(bodies[2])}});
  THttpClient client;
  std::vector<std::string> got;
  std::vector<size_t> idle; // the bodies handed on at each call
  client.Idle = [&] { idle.push_back(got.size()); };
  client.GetPipelined(Addresses(server, 3), [&](size_t, std::string& body) { got.push_back(body); });
  EXPECT_EQ(got, bodies);
  EXPECT_NE(std::find(idle.begin(), idle.end(), 1u), idle.end()) << testing::PrintToString(idle);
  EXPECT_TRUE(std::is_sorted(idle.begin(), idle.end()));
}

TEST(HttpPipeline, AResponseThatBreaksOffFailsAsTodayAndHandsOnNothingAfterIt) {
  const std::vector<std::string> bodies = Numbered(8);
  std::vector<TScriptStep> script = {{Ok(bodies[0])}, {Ok(bodies[1])}, {Ok(bodies[2])}};
  script.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", true});
  script.push_back({Ok("next run")});
  TScriptedServer server(script);
  THttpClient client;
  int began = 0, ended = 0;
  client.Events.WorkBegin = [&](std::int64_t) { ++began; };
  client.Events.WorkEnd = [&] { ++ended; };

  const TRun run = Fetch(client, Addresses(server, 8));
  EXPECT_EQ(run.Error, "Connection Closed Gracefully.");
  EXPECT_EQ(run.Bodies, std::vector<std::string>(bodies.begin(), bodies.begin() + 3));
  EXPECT_EQ(began, 4);
  EXPECT_EQ(ended, 4);
  // The answers still due on the broken connection are not taken for the next ones.
  EXPECT_EQ(client.GetText(server.Address("/again")), "next run");
  EXPECT_EQ(client.ConnectionCount(), 2);
}

TEST(HttpPipeline, AFailureInTheMiddleStopsThereAndLeavesTheClientUsable) {
  std::vector<TScriptStep> script = {{Ok("a")}, {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}};
  for (int i = 0; i < 6; ++i) script.push_back({Ok("late")});
  script.push_back({Ok("after")});
  TScriptedServer server(script);
  THttpClient client;
  TRun run = Fetch(client, Addresses(server, 8));
  EXPECT_EQ(run.Error, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(run.Bodies, std::vector<std::string>{"a"});

  // A handler that fails stops the run the same way.
  TScriptedServer second({{Ok("x")}, {Ok("y")}, {Ok("z")}});
  std::vector<std::string> seen;
  try {
    client.GetPipelined(Addresses(second, 3), [&](size_t, std::string& body) {
      seen.push_back(body);
      throw EOstrelError("Stream write error");
    });
    ADD_FAILURE() << "the handler's error was lost";
  } catch (const EOstrelError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  EXPECT_EQ(seen, std::vector<std::string>{"x"});

  // An address that can't be requested fails at its turn, after those before it.
  TScriptedServer third({{Ok("first")}, {Ok("after")}});
  run = Fetch(client, {third.Address("/1"), "ftp://127.0.0.1/x", third.Address("/3")});
  EXPECT_EQ(run.Bodies, std::vector<std::string>{"first"});
  EXPECT_EQ(run.Error, "Unsupported address \"ftp://127.0.0.1/x\": only http:// and https:// addresses can be fetched");
  EXPECT_EQ(client.GetText(third.Address("/4")), "after");
  EXPECT_EQ(third.Requests().size(), 2u);
}

TEST(HttpPipeline, NginxTakesThemPipelinedOnOneConnection) {
  test::TNginx nginx("location /pipe/ { return 200 \"$pipe\"; }");
  const int files = THttpClient::PipelineWindow + 100; // more than one window
  for (int i = 0; i < files; ++i) nginx.Put("_flashers_/t" + std::to_string(i) + ".jpg", std::string(3000 + i % 100, 'a' + i % 26));
  // The probes first, in the first window's burst: later requests go out
  // one per answer read, and a slow client's may find nginx idle.
  std::vector<std::string> addresses;
  const int probes = 20;
  for (int i = 0; i < probes; ++i) addresses.push_back(nginx.Address("/pipe/" + std::to_string(i)));
  for (int i = 0; i < files; ++i) addresses.push_back(nginx.Address("/_flashers_/t" + std::to_string(i) + ".jpg"));
  THttpClient client;
  const TRun run = Fetch(client, addresses);
  ASSERT_EQ(run.Error, "");
  ASSERT_EQ(run.Bodies.size(), files + size_t(probes));
  for (int i = 0; i < files; ++i) ASSERT_EQ(run.Bodies[probes + i], std::string(3000 + i % 100, 'a' + i % 26)) << i;
  // nginx's $pipe is "p" for a request that arrived behind another.
  EXPECT_GT(std::count(run.Bodies.begin(), run.Bodies.begin() + probes, "p"), 0);

  const auto log = nginx.Log(addresses.size());
  ASSERT_EQ(log.size(), addresses.size());
  std::set<std::string> connections;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].Request, "GET " + ParseHttpAddress(addresses[i]).Target + " HTTP/1.1");
    connections.insert(log[i].Connection);
  }
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_EQ(client.ConnectionCount(), 1);
}

TEST(HttpPipeline, MoreRequestBytesThanTheSocketTakesAtOnce) {
  // 1,024 requests of 4 KiB each: the socket takes a part, the rest goes
  // out while the answers come in.
  test::TNginx nginx;
  const int n = THttpClient::PipelineWindow + 50;
  std::vector<std::string> addresses;
  for (int i = 0; i < n; ++i) {
    nginx.Put("_flashers_/t" + std::to_string(i) + ".jpg", std::string(20000, 'a' + i % 26));
    addresses.push_back(nginx.Address("/_flashers_/t" + std::to_string(i) + ".jpg"));
  }
  THttpClient client;
  client.Cookies().Store("big=" + std::string(4000, 'c'), "127.0.0.1", "/");
  size_t count = 0;
  client.GetPipelined(addresses, [&](size_t index, std::string& body) {
    ASSERT_EQ(body, std::string(20000, 'a' + index % 26)) << index;
    ++count;
  });
  EXPECT_EQ(count, size_t(n));
  const auto log = nginx.Log(n);
  ASSERT_EQ(log.size(), size_t(n));
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].Status, 200) << i;
  EXPECT_EQ(client.ConnectionCount(), 1);
}

TEST(HttpPipeline, AServerWithALimitPerConnectionGetsTheRestPipelinedOnTheNext) {
  test::TNginx nginx("keepalive_requests 10;");
  std::vector<std::string> addresses;
  for (int i = 0; i < 45; ++i) {
    nginx.Put("_flashers_/t" + std::to_string(i) + ".jpg", "picture " + std::to_string(i));
    addresses.push_back(nginx.Address("/_flashers_/t" + std::to_string(i) + ".jpg"));
  }
  THttpClient client;
  const TRun run = Fetch(client, addresses);
  ASSERT_EQ(run.Error, "");
  EXPECT_EQ(run.Bodies, Numbered(45));
  // Each request answered once, in order, ten to a connection.
  const auto log = nginx.Log(45);
  ASSERT_EQ(log.size(), 45u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].Request, "GET /_flashers_/t" + std::to_string(i) + ".jpg HTTP/1.1");
    EXPECT_EQ(log[i].Connection, log[i / 10 * 10].Connection) << i;
  }
  EXPECT_EQ(client.ConnectionCount(), 5);
}

TEST(HttpPipeline, AResetThatCutsAnAnswerShortSendsTheRestAgainOneAtATime) {
  // A server that closes without reading our later requests resets the
  // connection, and the part of the answer it had not sent yet is lost. One
  // at a time it would have come whole: so it does on the next connection,
  // unless that server resets too.
  if (test::RunsUnderWine())
    GTEST_SKIP() << "wine reads a reset after the last bytes as a close (recv gives 0, not WSAECONNRESET)";
  for (const bool resetsAgain : {false, true}) {
    std::vector<std::pair<int, std::string>> seen; // connection and target of each request
    std::vector<size_t> leftBehind;                 // on later connections: requests already there behind each one
    auto server = std::make_unique<TRawServer>([&](int fd, int connection) {
      std::string buffer;
      const auto cutShort = [&](const std::string& body) {
        TRawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\npict");
        TRawServer::Reset(fd);
      };
      if (connection == 1) {
        // All four are here before the reset, so that it comes while the
        // client reads.
        for (int i = 0; i < 4; ++i) seen.push_back({connection, TRawServer::NextTarget(fd, buffer)});
        return cutShort("picture /0");
      }
      for (std::string target; !(target = TRawServer::NextTarget(fd, buffer)).empty();) {
        seen.push_back({connection, target});
        leftBehind.push_back(buffer.size());
        const std::string body = "picture " + target;
        if (resetsAgain && target == "/1") return cutShort(body);
        TRawServer::Send(fd, Ok(body));
      }
    });
    std::vector<std::string> addresses;
    for (int i = 0; i < 4; ++i) addresses.push_back(server->Address("/" + std::to_string(i)));
    THttpClient client;
    const TRun run = Fetch(client, addresses);
    client.Disconnect();
    server.reset(); // its connections are through: what it saw can be read

    std::vector<std::pair<int, std::string>> expected = {{1, "/0"}, {1, "/1"}, {1, "/2"}, {1, "/3"}, {2, "/0"}, {2, "/1"}};
    if (resetsAgain) {
      EXPECT_EQ(run.Error,
                "Socket Error # " + std::to_string(boost::asio::error::connection_reset) + "\nConnection reset by peer.");
      EXPECT_EQ(run.Bodies, std::vector<std::string>{"picture /0"});
    } else {
      EXPECT_EQ(run.Error, "");
      EXPECT_EQ(run.Bodies, (std::vector<std::string>{"picture /0", "picture /1", "picture /2", "picture /3"}));
      expected.insert(expected.end(), {{2, "/2"}, {2, "/3"}});
    }
    EXPECT_EQ(seen, expected) << resetsAgain;
    EXPECT_EQ(client.ConnectionCount(), 2) << resetsAgain;
    for (size_t i = 0; i < leftBehind.size(); ++i) EXPECT_EQ(leftBehind[i], 0u) << "pipelined again: " << i;
  }
}

TEST(HttpPipeline, AnAnswerGivenUpHalfReadIsNotTakenForTheNextRequest) {
  // The header came, the run failed on it, the body follows later: a next
  // request on that connection would get the old body as its answer.
  const std::string stale = Ok("stale");
  struct TCase {
    const char* Name;
    std::string Header;
    std::uint64_t MaxBody;
  };
  const TCase cases[] = {
      {"too large", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(stale.size()) + "\r\n\r\n", 10},
      {"coded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: " + std::to_string(stale.size()) + "\r\n\r\n",
       MaxTextBody},
  };
  for (const TCase& c : cases)
    for (const bool pipelined : {false, true}) {
      TRawServer server([&](int fd, int connection) {
        std::string buffer;
        if (TRawServer::NextTarget(fd, buffer).empty()) return;
        if (connection > 1) return TRawServer::Send(fd, Ok("fresh"));
        TRawServer::Send(fd, c.Header);
        // The body once the client asks again on this connection.
        if (!TRawServer::NextTarget(fd, buffer).empty()) TRawServer::Send(fd, stale);
      });
      THttpClient client;
      std::string error;
      try {
        if (pipelined)
          client.GetPipelined({server.Address("/1")}, [](size_t, std::string&) {}, c.MaxBody);
        else {
          std::string body;
          client.Get(server.Address("/1"), body, c.MaxBody);
        }
      } catch (const EOstrelError& e) {
        error = e.what();
      }
      EXPECT_NE(error, "") << c.Name << pipelined;
      EXPECT_EQ(client.GetText(server.Address("/2")), "fresh") << c.Name << pipelined;
      EXPECT_EQ(client.ConnectionCount(), 2) << c.Name << pipelined;
    }
}

// Answers that do not match the requests. Two swapped answers can't be told
// apart; these can, and no body that may be another request's stays trusted.
TEST(HttpPipeline, AnswersThatDoNotMatchTheRequests) {
  const int n = 11;
  const std::vector<std::string> bodies = Numbered(n);
  const auto ok = [&](int i) { return Ok(bodies[i]); };
  const std::string malformed = "Invalid HTTP response: malformed status line";
  const std::string unasked = "Invalid HTTP response: more answers than requests";
  struct TCase {
    const char* Name;
    std::map<int, std::string> Replies; // in place of the right answer to request i
    std::vector<std::string> Bodies;
    std::vector<size_t> Withdrawn;
    std::string Error;
    int FailingRequest;
  };
  std::vector<std::string> shifted(bodies.begin(), bodies.begin() + 4);
  shifted.push_back("unasked");
  shifted.insert(shifted.end(), bodies.begin() + 4, bodies.begin() + 9);
  const std::vector<std::string> upTo2(bodies.begin(), bodies.begin() + 2);
  const auto with = [](std::vector<std::string> v, const std::string& last) {
    v.push_back(last);
    return v;
  };
  const TCase cases[] = {
      // Each later answer is taken for the request before its own, and the
      // last one is left over; it comes with the one before it, so that it
      // is there when the run ends.
      {"one answer too many after answer 4", {{3, ok(3) + Ok("unasked")}, {9, ok(9) + ok(10)}, {10, ""}}, shifted, {},
       unasked, 10},
      {"one answer too many at the end", {{10, ok(10) + Ok("unasked")}},
       std::vector<std::string>(bodies.begin(), bodies.begin() + 10), {}, unasked, 10},
      // The next answer then begins inside its own status line.
      {"Content-Length too large", {{2, "HTTP/1.1 200 OK\r\nContent-Length: 19\r\n\r\npicture 2"}},
       with(upTo2, "picture 2HTTP/1.1 2"), {2}, malformed, 3},
      {"Content-Length too small", {{2, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npicture 2"}}, with(upTo2, "pict"),
       {2}, malformed, 3},
      {"204 with a body", {{2, "HTTP/1.1 204 No Content\r\n\r\npicture 2"}}, with(upTo2, ""), {2}, malformed, 3},
      {"the first answer malformed", {{0, "HTTP/1.1 2OO OK\r\n\r\n"}}, {}, {}, malformed, 0},
  };
  for (const TCase& c : cases) {
    std::vector<TScriptStep> script;
    for (int i = 0; i < n; ++i) script.push_back({c.Replies.contains(i) ? c.Replies.at(i) : ok(i)});
    TScriptedServer server(script);
    THttpClient client;
    const std::vector<std::string> addresses = Addresses(server, n);
    const TRun run = Fetch(client, addresses);
    EXPECT_EQ(run.Error, c.Error) << c.Name;
    EXPECT_EQ(run.ErrorAddress, addresses[c.FailingRequest]) << c.Name;
    EXPECT_EQ(run.Bodies, c.Bodies) << c.Name;
    EXPECT_EQ(run.Withdrawn, c.Withdrawn) << c.Name;
    // Nothing more of that connection is taken for an answer.
    EXPECT_TRUE(server.WaitForClosedConnections(1, 5000)) << c.Name;
  }
}

} // namespace
} // namespace ostrel
