/*
 * Checks how a catalog entry becomes the address of its game page, and which addresses count as
 * web addresses. Each test walks a table: the first splits an entry's value with EntryTokens and
 * expects GamePageAddress to append the right path to Base, the second asks IsWebAddress for a yes
 * or no.
 */
#include "play/GamePage.h"

#include "catalog/Entry.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

const std::string Base = "http://content.example/_flashers_/";

TEST(GamePageTest, AddressFromNameAndGameFile) {
  // Only a first token ending in lower-case ".html5" switches to the folder; "puzzle.HTML5" and
  // "v1.html5\game" stay as they are. A leading space makes that token empty, which leaves Base
  // alone.
  const struct {
    const char* Name;
    const char* Value;
    const char* Address;
  } cases[] = {
      {"Game One", "game.html 800 600", "game.html"},
      // The name, not the game file, names an HTML5 entry's folder, unescaped.
      {"Puzzle World", "puzzle.html5 640 480", "Puzzle World/index.html"},
      {"Snake", "snake.html5", "Snake/index.html"},
      {"Puzzle", "puzzle.HTML5", "puzzle.HTML5"},
      {"Odd", "v1.html5\\game 10 10", "v1.html5\\game"},
      {"Pong", "games/pong.html 640 480", "games/pong.html"},
      {"Red & Blue", "rb.html", "rb.html"},
      {"Empty", "", ""},
      {"Gap", " game.html", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GamePageAddress(Base, c.Name, EntryTokens(c.Value)), Base + c.Address) << c.Name << " = " << c.Value;
}

TEST(GamePageTest, OnlyWebAddressesOpenOutside) {
  // Case is ignored, but the scheme must stand at the very start, complete with its colon.
  const std::pair<const char*, bool> cases[] = {
      {"http://example.com/", true},     {"https://example.com/x?y", true}, {"HTTP://EXAMPLE.COM", true},
      {"hTtPs://example.com", true},     {"mailto:someone@example.com", false}, {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},    {"ftp://example.com", false},      {"", false},
      {"http", false},                   {"httpx://example.com", false},    {"about:blank", false},
      {" http://example.com", false},    {"data:text/html,http://x", false},
  };
  for (const auto& [address, web] : cases) EXPECT_EQ(IsWebAddress(address), web) << address;
}

} // namespace
} // namespace ostrel::test
