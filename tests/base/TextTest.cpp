#include "base/Errors.h"
#include "base/Text.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

using namespace std::string_literals;

struct TDecodeCase {
  std::string Bytes;
  std::string Charset;
  std::string Text;
  TEncoding Encoding;
};

TEST(TextDecoding, ByteOrderMarkThenUtf8ThenTheContentCharset) {
  const TDecodeCase cases[] = {
      {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"s, "ISO-8859-1", "Grüß", TEncoding::Utf8},
      {"\xFF\xFE" "a\0\xE9\0"s, "UTF-8", "aé", TEncoding::Utf16LE},
      {"\xFE\xFF\0a\0\xE9"s, "UTF-8", "aé", TEncoding::Utf16BE},
      {"\xFF\xFE=\xD8\0\xDE"s, "UTF-8", "\xF0\x9F\x98\x80", TEncoding::Utf16LE}, // a surrogate pair
      {"\xFE\xFF\0a\0"s, "UTF-8", "a", TEncoding::Utf16BE},                        // odd last byte
      {"\xFF\xFE\0\xD8" "a\0"s, "UTF-8", "\xEF\xBF\xBD" "a", TEncoding::Utf16LE},   // lone surrogate
      {"caf\xE9"s, "ISO-8859-1", "café", TEncoding::Ansi},
      {"caf\xE9"s, "UTF-8", "caf\xEF\xBF\xBD", TEncoding::Ansi},
      {"caf\xE9"s, "ANSI_X3.4-1968", "caf\xEF\xBF\xBD", TEncoding::Ansi},
      {"\x80"s, "WINDOWS-1252", "€", TEncoding::Ansi},
      // Without a mark, well-formed UTF-8 is UTF-8 whatever the code page.
      {"Gr\xC3\xBC\xC3\x9F"s, "windows-1251", "Grüß", TEncoding::Utf8WithoutMark},
      {"Snake - snake.html5"s, "windows-1251", "Snake - snake.html5", TEncoding::Utf8WithoutMark},
      {"\xC8\xE3\xF0\xE0 - \xE8.swf"s, "windows-1251", "Игра - и.swf", TEncoding::Ansi},
      {"\xC3\xBC\xFC"s, "windows-1251", "Гјь", TEncoding::Ansi}, // one stray byte makes all of it code page
      // What follows the NUL does not choose the charset.
      {"ab\0\xFF"s, "windows-1251", "ab", TEncoding::Utf8WithoutMark},
      // The UTF-8 mark is tested first, so what follows it is UTF-8 even if it looks like another mark.
      {"\xEF\xBB\xBF\xFF\xFE"s, "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBD", TEncoding::Utf8},
      // The text ends at its first NUL character, however it is encoded.
      {"ab\0cd"s, "UTF-8", "ab", TEncoding::Utf8WithoutMark},
      {"\xFF\xFE" "a\0\0\0b\0"s, "UTF-8", "a", TEncoding::Utf16LE},
      {"", "UTF-8", "", TEncoding::Utf8WithoutMark},
  };
  for (const TDecodeCase& c : cases) {
    const TDecodedText decoded = DecodeText(c.Bytes, c.Charset);
    EXPECT_EQ(decoded.Text, c.Text) << "bytes: " << testing::PrintToString(c.Bytes);
    EXPECT_EQ(decoded.Encoding, c.Encoding) << "bytes: " << testing::PrintToString(c.Bytes);
    EXPECT_EQ(DecodesUnchanged(c.Bytes), decoded.Text == c.Bytes) << "bytes: " << testing::PrintToString(c.Bytes);
  }
}

// Plain ASCII is looked at in runs of several bytes: a character that is not
// ASCII decides the charset wherever it stands in a long text.
TEST(TextDecoding, ACharacterBeyondAsciiCountsAtAnyPlace) {
  for (size_t k = 0; k < 20; ++k) {
    const std::string before(k, 'a'), after(19 - k, 'b');
    EXPECT_EQ(DecodeText(before + "\xC3\xBC" + after, "windows-1251").Encoding, TEncoding::Utf8WithoutMark) << k;
    const TDecodedText broken = DecodeText(before + "\xC3" + after, "windows-1251");
    EXPECT_EQ(broken.Encoding, TEncoding::Ansi) << k;
    EXPECT_EQ(broken.Text, before + "\xD0\x93" + after) << k; // the code page's Г
  }
}

// Same-length names in a code page must not fold into one name, as they
// would if every byte that is not UTF-8 became U+FFFD.
TEST(TextDecoding, DistinctBytesStayDistinctCharacters) {
  EXPECT_EQ(ContentCharset(), OSTREL_EXPECTED_CHARSET);
  EXPECT_NO_THROW(DecodeText("\xFF", ContentCharset())); // a name ICU knows
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    const TDecodedText decoded = DecodeText(std::string("x") + static_cast<char>(b));
    EXPECT_TRUE(seen.insert(decoded.Text).second) << "byte " << b << " reads as " << decoded.Text;
  }
  EXPECT_EQ(DecodeText("\xCA\xEE\xF2").Text, "Кот");
  EXPECT_EQ(DecodeText("\xCA\xE8\xF2").Text, "Кит");
  EXPECT_THROW(DecodeText("\xFF", "no-such-charset"), EOstrelError);
}

// A version file without a mark goes back out byte for byte, so the next
// start finds the same version in it.
TEST(TextEncoding, TextWithoutAMarkIsWrittenBackAsItCame) {
  const std::string texts[] = {
      "1.0 \xE1\xE5\xF2\xE0\r\nhttp://h/\xCF.exe\r\n"s,    // windows-1251
      "1.0 \xD0\xB1\xD0\xB5\xD1\x82\xD0\xB0\r\nhttp://h/x.exe\r\n"s, // UTF-8
      "1.0\r\nhttp://h/x.exe\r\n"s,
  };
  for (const std::string& bytes : texts) {
    TEncoding encoding;
    const std::vector<std::string> lines = ReadLines(bytes, &encoding);
    EXPECT_EQ(EncodeLines(lines, encoding), bytes) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(EncodeLines({"1.0 бета"}, TEncoding::Utf8WithoutMark), "1.0 бета\r\n");
  EXPECT_EQ(EncodeLines({"1.0 бета €"}, TEncoding::Ansi), "1.0 \xE1\xE5\xF2\xE0 \x88\r\n");
  EXPECT_EQ(EncodeLines({"日本"}, TEncoding::Ansi), "??\r\n");
}

TEST(TextDecoding, LineBreaks) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\n", {"a", ""}},
      {"a\n\r", {"a", ""}},
      {"a\r\n\r\n", {"a", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitLines(text), lines) << testing::PrintToString(text);
}

TEST(TextAscii, LowerAndTrimTouchOnlyAsciiLettersAndBlanks) {
  EXPECT_EQ(Lower("HTTP://Example.COM/Ä?Q=1"), "http://example.com/Ä?q=1"); // UTF-8 bytes stay as they are
  EXPECT_EQ(Lower('Z'), 'z');
  EXPECT_EQ(Lower('\xC4'), '\xC4');
  const std::pair<std::string, std::string> trims[] = {{" \t a b \t", "a b"}, {"", ""}, {" \t", ""}, {"\na\r", "\na\r"}};
  for (const auto& [text, trimmed] : trims) EXPECT_EQ(Trim(text), trimmed) << testing::PrintToString(text);
}

} // namespace
} // namespace ostrel
