#include "catalog/Text.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::string_literals;

struct TDecodeCase {
  std::string Bytes;
  std::string Charset;
  std::string Text;
  TEncoding Encoding;
};

TEST(TextDecoding, ByteOrderMarkOrElseTheLocaleCharset) {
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
      // The UTF-8 mark is tested first, so what follows it is UTF-8 even if it looks like another mark.
      {"\xEF\xBB\xBF\xFF\xFE"s, "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBD", TEncoding::Utf8},
      // The text ends at its first NUL character, however it is encoded.
      {"ab\0cd"s, "UTF-8", "ab", TEncoding::Ansi},
      {"\xFF\xFE" "a\0\0\0b\0"s, "UTF-8", "a", TEncoding::Utf16LE},
      {"", "UTF-8", "", TEncoding::Ansi},
  };
  for (const TDecodeCase& c : cases) {
    const TDecodedText decoded = DecodeText(c.Bytes, c.Charset);
    EXPECT_EQ(decoded.Text, c.Text) << "bytes: " << testing::PrintToString(c.Bytes);
    EXPECT_EQ(decoded.Encoding, c.Encoding) << "bytes: " << testing::PrintToString(c.Bytes);
  }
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

} // namespace
} // namespace ostrel
