// Errors as the user sees them: the box's text and the log's line.
#include "base/Errors.h"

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

} // namespace
} // namespace ostrel
