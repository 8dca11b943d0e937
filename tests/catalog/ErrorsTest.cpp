// Errors as the user sees them: the box's text, the log's line, and the
// address a failing request leaves on its error.
#include "catalog/Errors.h"

#include "catalog/Http.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ErrorLogLine, OneLineNamingTheAddress) {
  const struct {
    std::string Message, Address, Line;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", "http://h/_flashers_/snake.jpg", "p: GET http://h/_flashers_/snake.jpg: HTTP/1.1 404 Not Found"},
      {"Socket Error # 111\nConnection refused.", "http://h/x", "p: GET http://h/x: Socket Error # 111 Connection refused."},
      {"Cannot create file \"/c/a.jpg\". No space", "", "p: Cannot create file \"/c/a.jpg\". No space"},
      // What a server or a catalog put there can't start a line of its own.
      {"HTTP/1.1 500 a\r\nOstrelGamePlayer: forged", "http://h/a\nb\tc", "p: GET http://h/a b?c: HTTP/1.1 500 a OstrelGamePlayer: forged"},
      {"bad \xFF byte", "", "p: bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorLogLine("p", c.Message, c.Address), c.Line) << c.Message;
}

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
