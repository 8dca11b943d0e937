/*
 * Checks the string functions that take a catalog line's value apart and build names, addresses
 * and messages from such text. EntryTokens splits the value and StrToInt reads page sizes.
 * ThumbnailName turns a value into a picture name, which CacheFileName reduces to a single file
 * name. ContentBaseAddress supplies the base that GameAddress extends. Most tests are tables of
 * input and expected output, and they share no state.
 */
#include "base/Errors.h"
#include "base/Path.h"
#include "base/Text.h"
#include "catalog/Address.h"
#include "catalog/Entry.h"

#include "base/Path.h"
#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

using TTokens = std::vector<std::string>;

TEST(EntryValue, Tokens) {
  // Each space ends a token, so two in a row give an empty token between them. A trailing space
  // opens no further one: "game.swf " gives one token, "game.swf  " two, " " a single empty one
  // and "" none. A tab doesn't separate.
  const std::pair<std::string, TTokens> cases[] = {
      {"game1.swf 800 600", {"game1.swf", "800", "600"}},
      {"game.swf  800 600", {"game.swf", "", "800", "600"}},
      {"game.swf ", {"game.swf"}},
      {"game.swf  ", {"game.swf", ""}},
      {" game.swf", {"", "game.swf"}},
      {" ", {""}},
      {"", {}},
      {"a\tb c", {"a\tb", "c"}},
      {"g.swf 1 2 3", {"g.swf", "1", "2", "3"}},
  };
  for (const auto& [value, tokens] : cases) EXPECT_EQ(EntryTokens(value), tokens) << '"' << value << '"';
}

TEST(EntryValue, PageSizeIsASignedDecimalInteger) {
  const std::pair<std::string, int> good[] = {{"800", 800},          {"-5", -5},
                                              {"+7", 7},             {"0", 0},
                                              {"007", 7},            {"2147483647", 2147483647},
                                              {"-2147483648", INT32_MIN}};
  for (const auto& [token, value] : good) EXPECT_EQ(StrToInt(token), value) << token;

  // Among these are the values one past either end of the 32-bit range, doubled signs, a sign
  // without digits and surrounding spaces.
  for (const std::string token : {"", "8x", "x8", "2147483648", "-2147483649", "--1", "+-1", "+", "-", " 1", "1 ",
                                  "1.5", "0x10", "$10", "\xD9\xA3", "99999999999999999999999"}) {
    try {
      StrToInt(token);
      // ADD_FAILURE doesn't throw, so the remaining tokens are still tried.
      ADD_FAILURE() << "accepted '" << token << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "''" + token + "'' is not a valid integer value");
    }
  }
}

TEST(EntryValue, Html5EntryNeedsTheExactExtension) {
  // Case matters, and the extension reaches to the end of the text, so anything after ".html5"
  // spoils the match.
  const std::pair<std::string, bool> cases[] = {
      {"puzzle.html5", true},   {"games/puzzle.html5", true}, {"puzzle.HTML5", false}, {"puzzle.html", false},
      {"html5", false},         {"puzzle.html5\\x", false},   {"a.html5:x", false},    {"a.html5/x", false},
      {".html5", true},         {"", false},
  };
  for (const auto& [file, html5] : cases) EXPECT_EQ(IsHtml5Entry(file), html5) << file;
}

TEST(EntryValue, ThumbnailAndCacheFileNames) {
  // The whole value is used, not its first token: everything from the last dot on is replaced,
  // which drops the sizes of "game1.swf 800 600" too. Without a dot the sizes stay in the name. A
  // backslash after the dot means there is no extension, but a "/" doesn't: "beta.2/game 640 480"
  // becomes "beta.jpg".
  const std::pair<std::string, std::string> thumbnails[] = {
      {"game1.swf 800 600", "game1.jpg"},    {"puzzle.html5", "puzzle.jpg"},
      {"game 800 600", "game 800 600.jpg"},  {"beta.2/game 640 480", "beta.jpg"},
      {"", ".jpg"},                          {"a.b\\c", "a.b\\c.jpg"},
      {"c:game", "c:game.jpg"},              {"games/puzzle.swf", "games/puzzle.jpg"},
      {"..\\..\\puzzle.swf", "..\\..\\puzzle.jpg"},
  };
  for (const auto& [value, thumbnail] : thumbnails) EXPECT_EQ(ThumbnailName(value), thumbnail) << value;

  // Only what follows the last "/", "\" or ":" is kept, so no folder part gets into the cache
  // name, and equal names from different folders share one file.
  const std::pair<std::string, std::string> cacheFiles[] = {
      {"games/puzzle.jpg", "puzzle.jpg"}, {"..\\..\\puzzle.jpg", "puzzle.jpg"}, {"c:x.jpg", "x.jpg"},
      {"a/b\\c:d.jpg", "d.jpg"},          {".jpg", ".jpg"},                    {"../../etc/x.jpg", "x.jpg"},
  };
  for (const auto& [thumbnail, file] : cacheFiles) EXPECT_EQ(CacheFileName(thumbnail), file) << thumbnail;
}

// A name the file system can't take would fail every start-up.
// The length counts in the file system's units: bytes on Linux, UTF-16
// units on Windows, where the CJK names fit whole and the emoji ones don't.
TEST(EntryValue, LongCacheFileNamesAreShortened) {
  const size_t max = MaxFileNameLength();
  // 251 + 4 = 255 units, a length that must still come through unchanged.
  const std::string fits = std::string(251, 'a') + ".jpg";
  EXPECT_EQ(CacheFileName("games/" + fits), fits);

  std::string cjk; // 86 characters of 3 bytes: 258 bytes with ".jpg", 90 UTF-16 units
  for (int i = 0; i < 86; ++i) cjk += "\xE6\xBC\xA2";
  std::string emoji; // 126 characters of 4 bytes and 2 UTF-16 units: 256 units with ".jpg"
  for (int i = 0; i < 126; ++i) emoji += "\xF0\x9F\x8E\xAE";
  // The leading "x" and "xy" shift the multi-byte characters, so that a cut at a fixed length
  // would fall at a different place inside a character.
  const std::string names[] = {std::string(252, 'a') + ".jpg", cjk + ".jpg", "x" + cjk + ".jpg", "xy" + cjk + ".jpg",
                               emoji + ".jpg", "x" + emoji + ".jpg"};
  std::set<std::string> seen;
  int shortened = 0;
  for (const std::string& name : names) {
    // Which names are too long depends on the platform, so the limit is asked for at run time and
    // both outcomes are checked.
    if (FileNameLength(name) <= max) {
      EXPECT_EQ(CacheFileName("new/" + name), name) << "fits this file system whole";
      continue;
    }
    ++shortened;
    const std::string file = CacheFileName("new/" + name);
    EXPECT_LE(FileNameLength(file), max) << file;
    EXPECT_TRUE(file.ends_with(".jpg")) << file;
    EXPECT_EQ(file.find_first_of("/\\:"), std::string::npos) << file;
    // ToValidUtf8 would replace an incomplete sequence, so equality shows that the cut fell
    // between characters.
    EXPECT_EQ(ToValidUtf8(file), file) << "a character was cut: " << file;
    // Its first characters, then "-" and 16 hexadecimal digits.
    const std::string head = file.substr(0, file.size() - 21);
    EXPECT_TRUE(name.starts_with(head)) << file;
    // The tail takes 1 + 16 + 4 = 21 units. Leaving out a character that doesn't fit costs up to 3
    // more: with a limit of 255 bytes, "x" and 77 three-byte characters make 232 of the 234
    // available.
    EXPECT_GE(FileNameLength(head), max - 21 - 3);
    EXPECT_EQ(file.substr(file.size() - 21, 1), "-");
    EXPECT_EQ(file.substr(file.size() - 20, 16).find_first_not_of("0123456789abcdef"), std::string::npos) << file;
    // The digits must not depend on the folder, or the same long name would be stored twice.
    EXPECT_EQ(CacheFileName("old\\" + name), file) << "entries sharing the long name share the file";
    EXPECT_TRUE(seen.insert(file).second) << file;
  }
  // Keeps the loop from passing without testing any shortening: even counted in UTF-16 units, the
  // 252 letters and both emoji names are too long.
  EXPECT_GE(shortened, 3);
  // These differ only after 300 equal letters, beyond the part that is kept, so the digits have to
  // tell them apart.
  EXPECT_NE(CacheFileName(std::string(300, 'a') + ".jpg"), CacheFileName(std::string(300, 'a') + "b.jpg"));
}

TEST(Addresses, ContentGamesAndPartnerNotice) {
  const std::string base = ContentBaseAddress("games.example.com");
  EXPECT_EQ(base, "http://games.example.com/_flashers_/");
  EXPECT_EQ(ContentBaseAddress("127.0.0.1:8080"), "http://127.0.0.1:8080/_flashers_/");
  // A host setting may name its scheme.
  EXPECT_EQ(ContentBaseAddress("https://games.example.com"), "https://games.example.com/_flashers_/");
  // The scheme is recognized in any case and written in lower case.
  EXPECT_EQ(ContentBaseAddress("HTTPS://127.0.0.1:8443"), "https://127.0.0.1:8443/_flashers_/");
  EXPECT_EQ(ContentBaseAddress("http://games.example.com"), base);
  // An HTML5 entry's address comes from the game's name, with its space left as it is, and not
  // from the file name. The next entry's upper-case extension isn't an exact match, so its file
  // name is used.
  EXPECT_EQ(GameAddress(base, "Puzzle World", "puzzle.html5"), base + "Puzzle World/index.html");
  EXPECT_EQ(GameAddress(base, "Puzzle", "puzzle.HTML5"), base + "puzzle.HTML5");
  EXPECT_EQ(GameAddress(base, "Game One", "game1.swf"), base + "game1.swf");

  EXPECT_EQ(PartnerNoticeAddress("partner.example", "Red & Blue"),
            "http://partner.example/installed_flash.php?pr=Red%20%26%20Blue");
  EXPECT_EQ(PartnerNoticeAddress("https://partner.example:8443", "Red & Blue"),
            "https://partner.example:8443/installed_flash.php?pr=Red%20%26%20Blue");
  EXPECT_EQ(EncodeQueryValue("AZaz09-._~"), "AZaz09-._~");
  // Encoding works on UTF-8 bytes, so "Ä" becomes two escapes, and "%" itself is escaped as well.
  EXPECT_EQ(EncodeQueryValue("Ä/?#+=%"), "%C3%84%2F%3F%23%2B%3D%25");
  EXPECT_EQ(EncodeQueryValue(""), "");
}

TEST(ErrorBox, FullStopAppendedAfterCharactersAboveIt) {
  // The last character's code decides: "/" lies just above "." and gets a full stop, "," lies
  // below and doesn't. An empty message stays empty, and a byte that isn't valid UTF-8 becomes the
  // replacement character before the stop is added.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found."},
      {"Socket Error # 111\nConnection refused.", "Socket Error # 111\nConnection refused."},
      {"Stream write error", "Stream write error."},
      {"ends with a comma,", "ends with a comma,"}, // "," is below "."
      {"ends with a slash/", "ends with a slash/."},
      {"Größe ü", "Größe ü."},
      {"HTTP/1.1 404 Nicht gefunden \xFC", "HTTP/1.1 404 Nicht gefunden \xEF\xBF\xBD."},
      {"", ""},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(ErrorBoxText(message), text);
}

} // namespace
} // namespace ostrel
