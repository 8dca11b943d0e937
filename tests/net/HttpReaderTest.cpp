// The response reader through the client, against a scripted server: each
// way a response can be framed, fail or end early, with every reply sent
// whole and in pieces of every size from 1 byte up, so that a reader that
// needs a line or a header in one read fails here.
#include "net/HttpReader.h"

#include "tests/net/ErrorOf.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel {
namespace {

using test::ErrorOf;
using test::Ok;
using test::TScriptedServer;
using test::TScriptStep;

// Every piece size from 1 byte to the longest reply, then the reply whole
// (0). Replies of many KiB, whose bytes beyond the first few pieces are all
// alike, get doubling sizes instead.
std::vector<size_t> PieceSizes(const std::vector<TScriptStep>& script) {
  // A longest reply of 5 bytes gives the sizes 1, 2, 3, 4 and 0. One of 3000 bytes is over this
  // limit and gives 1, 2, 4 and so on up to 2048, then 0.
  constexpr size_t EveryUpTo = 1024;
  size_t longest = 0;
  // Only the fixed part of a reply counts here. A step that goes on to send an endless text gets
  // its sizes from what comes before that text.
  for (const TScriptStep& step : script) longest = std::max(longest, step.Reply.size());
  std::vector<size_t> sizes;
  if (longest <= EveryUpTo)
    for (size_t size = 1; size < longest; ++size) sizes.push_back(size);
  else
    for (size_t size = 1; size < longest; size *= 2) sizes.push_back(size);
  // Pushed whatever the lengths are, so even a script of empty replies runs once.
  sizes.push_back(0);
  return sizes;
}

// Runs `check` against the script's server once per piece size.
template <class TCheck> void InEveryPieceSize(const std::vector<TScriptStep>& script, const TCheck& check) {
  // Each size gets a new server with the script at its start and its counters at zero. A check
  // must therefore make its own client too, or connection counts would carry over from the size
  // before.
  for (const size_t piece : PieceSizes(script)) {
    // A failure inside `check` names the piece size it happened at, which the expectations there
    // don't know.
    SCOPED_TRACE(piece == 0 ? std::string("replies whole") : "replies in pieces of " + std::to_string(piece));
    TScriptedServer server(script, piece);
    check(server);
  }
}

TEST(HttpReader, BodyFramings) {
  // The server hands out one reply per request, in this order, so the list must stay in step with
  // the expectations below. The `true` after a reply closes the connection once it is sent.
  InEveryPieceSize({
                       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nafter"},
                       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n5\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n"},
                       {"HTTP/1.1 204 No Content\r\n\r\n"},
                       {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
                       {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nc1", true},
                       {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nc2", true},
                       {"HTTP/1.1 200 OK\r\n\r\nuntil the end", true},
                       {Ok("last")},
                   },
                   [](TScriptedServer& server) {
                     THttpClient client;
                     // The number is the client's connection count after that body. "c1" still
                     // arrives on the first connection, but its `Connection: close` makes "c2"
                     // open the second. The HTTP/1.0 answer ends that one, and the body without a
                     // length ends the third, so "last" comes on the fourth.
                     const std::pair<std::string, int> expected[] = {{"after", 1}, {"Wikipedia", 1},     {"", 1},
                                                                     {"", 1},      {"c1", 1},            {"c2", 2},
                                                                     {"until the end", 3}, {"last", 4}};
                     for (const auto& [body, connections] : expected) {
                       EXPECT_EQ(client.GetText(server.Address("/")), body);
                       EXPECT_EQ(client.ConnectionCount(), connections) << body;
                     }
                   });
}

TEST(HttpReader, StatusesOtherThan2xxFailWithTheStatusLine) {
  // Failing statuses come with a length, chunked, ended by the close and with no body at all. Each
  // body has to be read to its exact end, or the next request on the connection would take the
  // rest of it for a status line.
  InEveryPieceSize({
                       {"HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved"},
                       {"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nnot\r\n0\r\n\r\n"},
                       {"HTTP/1.0 500 Internal Server Error\r\n\r\nbroken", true},
                       {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"},
                       {Ok("fine")},
                       {"HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n"}, // no reason phrase
                       {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"},
                       {"HTTP/1.1 099 X\r\nContent-Length: 0\r\n\r\n"}, // shown as it came, not as 99
                       {"HTTP/1.1 503 Service Unavailable \r\nContent-Length: 0\r\n\r\n"},
                   },
                   [](TScriptedServer& server) {
                     THttpClient client;
                     std::string body;
                     EXPECT_EQ(ErrorOf(client, server.Address("/a"), &body), "HTTP/1.1 301 Moved Permanently");
                     EXPECT_EQ(body, ""); // a failed body is read and dropped
                     EXPECT_EQ(ErrorOf(client, server.Address("/b")), "HTTP/1.1 404 Not Found");
                     EXPECT_EQ(ErrorOf(client, server.Address("/c")), "HTTP/1.0 500 Internal Server Error");
                     EXPECT_EQ(ErrorOf(client, server.Address("/d")), "HTTP/1.1 302 Found");
                     // A good answer right after the 302 shows that the failure left the
                     // connection usable.
                     EXPECT_EQ(client.GetText(server.Address("/e")), "fine");
                     EXPECT_EQ(ErrorOf(client, server.Address("/f")), "HTTP/1.1 404");
                     EXPECT_EQ(client.GetText(server.Address("/g")), "ok");
                     // The error text is the status line as received. Built again from the parsed
                     // number it would read 99 here, and the next case would lose its trailing
                     // space.
                     EXPECT_EQ(ErrorOf(client, server.Address("/h")), "HTTP/1.1 099 X");
                     EXPECT_EQ(ErrorOf(client, server.Address("/i")), "HTTP/1.1 503 Service Unavailable ");
                     const auto requests = server.Requests();
                     // Nine calls, nine requests. Following the 301 or the 302 would add a request
                     // or use up a reply meant for a later call.
                     ASSERT_EQ(requests.size(), 9u); // no redirect followed
                     EXPECT_TRUE(requests[4].Bytes.starts_with("GET /e "));
                     // Requests /a to /c share the first connection, which the HTTP/1.0 answer
                     // ends by closing. Requests /d to /i share the second.
                     EXPECT_EQ(server.Connections(), 2);
                   });
}

TEST(HttpReader, MalformedResponsesFailCleanly) {
  // Each pair is a whole reply and the exact error text it must give. The last header is 3 MiB
  // long, so that case runs with doubling piece sizes.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 abc OK\r\n\r\n", "Invalid HTTP response: malformed status line"},
      {"garbage\r\n\r\n", "Invalid HTTP response: malformed status line"},
      {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "Invalid HTTP response: malformed header line"},
      {"HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\n", "Invalid HTTP response: bad Content-Length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "Invalid HTTP response: bad Content-Length"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", "Invalid HTTP response: bad chunk in chunked body"},
      {"HTTP/1.1 200 OK\r\nX-Big: " + std::string(3 << 20, 'a') + "\r\n\r\n", "Invalid HTTP response: header too large"},
  };
  for (const auto& [reply, text] : cases)
    InEveryPieceSize({{reply, true}, {Ok("next")}}, [&](TScriptedServer& server) {
      THttpClient client;
      // Cut to 60 characters to keep the 3 MiB header out of a failure message.
      EXPECT_EQ(ErrorOf(client, server.Address("/")), text) << reply.substr(0, 60);
      EXPECT_EQ(client.GetText(server.Address("/")), "next"); // the client stays usable
    });
}

TEST(HttpReader, OnlyASingleFinalChunkedCodingIsAccepted) {
  // The first line break ends the header line put in front, the second is the blank line that ends
  // the header. The body itself is valid in every case, so only the coding named in the header can
  // cause a refusal.
  const std::string chunkedBody = "\r\n\r\n2\r\nok\r\n0\r\n\r\n";
  // An empty second value means that the reply must be refused. Letter case and trailing space in
  // the value don't matter, but two header lines count together: gzip followed by chunked is
  // refused although the last line alone would pass.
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
  for (const auto& [header, body] : cases)
    InEveryPieceSize({{"HTTP/1.1 200 OK\r\n" + header + chunkedBody}, {Ok("next")}}, [&](TScriptedServer& server) {
      THttpClient client;
      std::string received;
      // On success `ErrorOf` gives an empty string, so one comparison covers both kinds of case.
      EXPECT_EQ(ErrorOf(client, server.Address("/"), &received),
                body.empty() ? "Invalid HTTP response: unsupported Transfer-Encoding" : "")
          << header;
      EXPECT_EQ(received, body) << header;
      // The server doesn't close after a refused reply. Bytes of that body left on the connection
      // must not be taken for the start of this answer.
      EXPECT_EQ(client.GetText(server.Address("/")), "next") << header;
    });
}

TEST(HttpReader, ChunkedBodiesAndTrailers) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Each line is 102 bytes, so the loop stops after 643 lines at 65586 bytes, just over 64 KiB.
  // Many short lines show that the limit is on the trailer as a whole, not on one line.
  std::string bigTrailer;
  while (bigTrailer.size() <= 64 * 1024) bigTrailer += "X-Filler: " + std::string(90, 'f') + "\r\n";
  // Apart from its length this body is valid, one chunk holding "a", so nothing but the long
  // extension can fail it.
  const std::string longExtension = "1;x=" + std::string(64 * 1024, 'e') + "\r\na\r\n0\r\n\r\n";
  // The second value is the decoded body or the error text. Sizes are hexadecimal, so `A` takes
  // ten bytes, and leading zeros don't count as overflow, while 1FFFFFFFFFFFFFFFF doesn't fit in
  // 64 bits. In "2\r\nabc" the `c` stands where the chunk's line break must be.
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
    // The kind of case is read from the start of the outcome, so an expected body must not begin
    // with "Invalid" or "Connection".
    const bool ok = !outcome.starts_with("Invalid") && !outcome.starts_with("Connection");
    // Failing replies are followed by a close. The two that are cut short need it: without the
    // close the client would go on waiting for the rest.
    InEveryPieceSize({{head + body, !ok}, {Ok("next")}}, [&](TScriptedServer& server) {
      THttpClient client;
      // The text already in the buffer shows both rules at once: a good body is appended after it,
      // and a failed one leaves it untouched.
      std::string received = "kept:";
      EXPECT_EQ(ErrorOf(client, server.Address("/"), &received), ok ? "" : outcome) << body.substr(0, 40);
      EXPECT_EQ(received, ok ? "kept:" + outcome : "kept:") << body.substr(0, 40);
      EXPECT_EQ(client.GetText(server.Address("/")), "next") << body.substr(0, 40);
      // A good reply keeps its connection only if the trailer was read up to its blank line. Had
      // the trailer's `Content-Length: 5` been obeyed, the start of the next answer would have
      // been swallowed.
      EXPECT_EQ(client.ConnectionCount(), ok ? 1 : 2) << body.substr(0, 40);
      EXPECT_EQ(client.Cookies().Count(), 0u); // a trailer sets nothing
    });
  }
}

TEST(HttpReader, WhatAServerSendsWithoutEndIsBounded) {
  // The block is 16384 bytes, hexadecimal 4000, which is the chunk size written in the second
  // case. The two must change together.
  const std::string block(16 * 1024, 'x');
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  // Each case is the start of a reply, the text then sent over and over, and the expected error.
  // An endless body under a 404 still reports the status, but broken framing or an oversized
  // trailer under a 404 reports itself instead.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", block, "Response too large"},
      {"HTTP/1.1 200 OK\r\n" + chunked, "4000\r\n" + block + "\r\n", "Response too large"},
      {"HTTP/1.1 404 Not Found\r\n\r\n", block, "HTTP/1.1 404 Not Found"},
      {"HTTP/1.1 404 Not Found\r\n" + chunked + "1;x=", block, "Invalid HTTP response: chunk-size line too long"},
      {"HTTP/1.1 404 Not Found\r\n" + chunked + "0\r\n", "X-Trailer: " + block + "\r\n", "Invalid HTTP response: trailer too large"},
      {"HTTP/1.1 200 OK\r\nX-Header: ", block, "Invalid HTTP response: header too large"},
      {"HTTP/1.1 200 ", block, "Invalid HTTP response: header too large"},
  };
  for (const auto& [reply, endless, text] : cases)
    InEveryPieceSize({{reply, false, endless}, {Ok("next")}}, [&](TScriptedServer& server) {
      THttpClient client;
      std::string body = "kept";
      try {
        // The maximum is 1 MiB, or 64 blocks. `ErrorOf` is not given a maximum in these tests, so
        // the error is caught by hand here.
        client.Get(server.Address("/"), body, 1 << 20);
        ADD_FAILURE() << reply;
      } catch (const EOstrelError& e) {
        // `text` is a std::string, so this compares the characters and not two pointers.
        EXPECT_EQ(e.what(), text) << reply;
      }
      // Up to 1 MiB may have arrived by now, yet the caller's buffer gets none of a body that
      // fails.
      EXPECT_EQ(body, "kept") << reply;
      EXPECT_EQ(client.GetText(server.Address("/")), "next") << reply;
    });
}

// Interim answers are passed over, but not without end.
TEST(HttpReader, InterimAnswersInARow) {
  std::string interim;
  // Exactly as many interim answers as are allowed, 102 and 100 in turn. The first case below must
  // pass with these, and the second adds one more and must fail, which pins the limit from both
  // sides.
  for (int i = 0; i < MaxInterimAnswers; ++i) interim += i % 2 ? "HTTP/1.1 100 Continue\r\n\r\n" : "HTTP/1.1 102 Processing\r\n\r\n";
  const std::string tooMany = "Invalid HTTP response: too many interim responses";
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {interim + Ok("final"), "", "final"},
      {interim + "HTTP/1.1 100 Continue\r\n\r\n" + Ok("final"), "", tooMany},
      {"", "HTTP/1.1 100 Continue\r\n\r\n", tooMany}, // a server that sends nothing else
  };
  for (const auto& [reply, endless, outcome] : cases)
    InEveryPieceSize({{reply, false, endless}, {Ok("next")}}, [&](TScriptedServer& server) {
      THttpClient client;
      std::string body;
      const std::string error = ErrorOf(client, server.Address("/"), &body);
      // Folds body and error into one value to compare: the body if the request succeeded,
      // otherwise the error text.
      EXPECT_EQ(error.empty() ? body : error, outcome);
      EXPECT_EQ(client.GetText(server.Address("/")), "next");
      // After the refusal more answers may still be on the way on the old connection, so it has to
      // be given up. Within the limit the same connection serves "next".
      EXPECT_EQ(client.ConnectionCount(), error.empty() ? 1 : 2);
    });
}

} // namespace
} // namespace ostrel
