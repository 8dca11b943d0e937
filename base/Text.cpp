/*
 * Turns file bytes into UTF-8 lines and back, and holds a few small helpers for ASCII case,
 * trimming and percent-encoding. DecodeText picks the encoding, from a byte-order mark first, then
 * by testing for well-formed UTF-8, and falls back on the caller's charset through ICU. ReadLines
 * splits its result and hands out the encoding found, which EncodeLines takes to write lines in
 * the same form. Utf8SequenceLength is the one judge of well-formed UTF-8 for the hand-written
 * conversions; input they can't decode becomes U+FFFD instead of an error.
 */
#include "base/Text.h"

#include "base/Errors.h"

#include <cstdint>
#include <cstring>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace ostrel {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Doesn't check `c`: callers pass no surrogate and nothing above U+10FFFF. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  char32_t min;
  // C0 and C1 could only begin overlong forms, and F5 upwards only values past U+10FFFF, so they
  // start no sequence; nor does a stray continuation byte, 80 to BF.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the text is malformed; this also keeps b(k) below within
  // bounds.
  if (i + n > s.size()) return 0;
  // Drops the length bits of the first byte: for n = 3 the mask is 0x0F, so E2 leaves 2.
  char32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Refuses what the first byte alone can't rule out: E0 80 80 is an overlong 0, ED A0 80 the
  // surrogate D800, F4 90 80 80 the value 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

} // namespace

std::string ToValidUtf8(std::string_view s) {
  size_t valid = 0;
  while (valid < s.size()) {
    const size_t n = Utf8SequenceLength(s, valid);
    if (n == 0) break;
    valid += n;
  }
  if (valid == s.size()) return std::string(s); // the usual case: copied whole
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8SequenceLength(s, i);
    // Only one byte is skipped, so that a good character right after a broken one survives: E2 82
    // 41 becomes two replacements and "A".
    if (n == 0) {
      out += Replacement;
      ++i;
    } else {
      out.append(s.data() + i, n);
      i += n;
    }
  }
  return out;
}

namespace {

std::string Utf16ToUtf8(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size());
  const auto unit = [&](size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  const size_t units = s.size() / 2; // an odd last byte is no character
  for (size_t k = 0; k < units; ++k) {
    const char16_t u = unit(2 * k);
    // A high surrogate counts only together with a low one after it: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600. The extra ++k steps over the second half.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t v = unit(2 * k + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    // Half a pair on its own has no UTF-8 form. The unit after it is not consumed, and is read for
    // itself in the next round.
    if (u >= 0xD800 && u <= 0xDFFF)
      out += Replacement;
    else
      AppendUtf8(out, u);
  }
  return out;
}

void AppendUtf16(std::string& out, std::string_view utf8, bool bigEndian) {
  const auto put = [&](char16_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = Utf8SequenceLength(utf8, i);
    if (n == 0) {
      put(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = static_cast<unsigned char>(utf8[i]);
    if (n > 1) {
      cp &= 0x7F >> n;
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    // The reverse of the pairing in Utf16ToUtf8: U+1F600 less 0x10000 is 0xF600, whose upper ten
    // bits give D83D and lower ten DE00.
    if (cp >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
    i += n;
  }
}

// An ICU converter for one charset; a name ICU does not know is an error
// of the build's CONTENT_CHARSET, said as such.
class TConverter {
public:
  // When this throws, the destructor doesn't run, and needn't: a failed ucnv_open returns no
  // converter to close.
  explicit TConverter(const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    FHandle = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status)) throw EOstrelError("Unknown character set \"" + charset + "\"");
  }
  ~TConverter() { ucnv_close(FHandle); }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  UConverter* Get() const { return FHandle; }

private:
  UConverter* FHandle = nullptr;
};

// Runs an ICU conversion once to learn the length, then into a buffer of it.
template <class TOut, class TConvert>
TOut Converted(TConvert convert) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = convert(nullptr, 0, status);
  TOut out(static_cast<size_t>(length), 0);
  // The measuring call ends with a buffer overflow error, as it had no room. ICU functions do
  // nothing when entered with a failure status, so it must be cleared before the real run.
  status = U_ZERO_ERROR;
  convert(out.data(), length, status);
  // The buffer has no room for a terminating NUL, which ICU reports as a mere warning; the string
  // carries its own length. A real failure gives an empty result, not an exception.
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return TOut();
  return out;
}

// Goes by way of UTF-16, the form ICU converters read and write.
std::string AnsiToUtf8(std::string_view bytes, const std::string& charset) {
  const TConverter conv(charset);
  const std::u16string text = Converted<std::u16string>([&](char16_t* out, int32_t room, UErrorCode& status) {
    return ucnv_toUChars(conv.Get(), out, room, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  });
  return Converted<std::string>([&](char* out, int32_t room, UErrorCode& status) {
    int32_t length = 0;
    u_strToUTF8WithSub(out, room, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    return length;
  });
}

std::string Utf8ToAnsi(std::string_view utf8, const std::string& charset) {
  const std::u16string text = Converted<std::u16string>([&](char16_t* out, int32_t room, UErrorCode& status) {
    int32_t length = 0;
    u_strFromUTF8WithSub(out, room, &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    return length;
  });
  const TConverter conv(charset);
  UErrorCode status = U_ZERO_ERROR;
  // Characters the charset lacks come out as "?" instead of the converter's own substitute. Set
  // before Converted runs, so that the measuring and the writing call agree on the length.
  ucnv_setSubstChars(conv.Get(), "?", 1, &status);
  return Converted<std::string>([&](char* out, int32_t room, UErrorCode& status) {
    return ucnv_fromUChars(conv.Get(), out, room, text.data(), static_cast<int32_t>(text.size()), &status);
  });
}

bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // ASCII, the usual text of a catalog, eight bytes at a time.
    if (i + 8 <= s.size()) {
      std::uint64_t eight;
      // Copied, because the text may start at any address and a direct 64-bit read could be
      // misaligned.
      std::memcpy(&eight, s.data() + i, 8);
      // Tests the top bit of all eight bytes at once, which works in either byte order.
      if ((eight & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    // Reached with fewer than eight bytes left or a non-ASCII byte among the next eight; moves on
    // by one character, then the fast test gets another try.
    const size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

} // namespace

std::string ContentCharset() { return OSTREL_CONTENT_CHARSET; }

// True when DecodeText would return the same bytes. UTF-16 marks need no test of their own, since
// FE and FF never occur in well-formed UTF-8.
bool DecodesUnchanged(std::string_view bytes) {
  return !bytes.starts_with("\xEF\xBB\xBF") && bytes.find('\0') == std::string_view::npos && IsWellFormedUtf8(bytes);
}

TDecodedText DecodeText(std::string_view bytes, const std::string& ansiCharset) {
  TDecodedText result;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    result.Encoding = TEncoding::Utf8;
    result.Text = ToValidUtf8(bytes.substr(3));
  } else if (bytes.starts_with("\xFF\xFE")) {
    result.Encoding = TEncoding::Utf16LE;
    result.Text = Utf16ToUtf8(bytes.substr(2), false);
  } else if (bytes.starts_with("\xFE\xFF")) {
    result.Encoding = TEncoding::Utf16BE;
    result.Text = Utf16ToUtf8(bytes.substr(2), true);
  } else {
    // A byte-order mark aside, the text ends at its first NUL in every
    // charset we read; what follows it must not decide the charset.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    // A single-byte code page would rarely make well-formed UTF-8 of real
    // text, so UTF-8 is tried first; ASCII reads the same either way.
    if (IsWellFormedUtf8(text)) {
      result.Encoding = TEncoding::Utf8WithoutMark;
      result.Text = std::string(text);
    } else {
      result.Encoding = TEncoding::Ansi;
      result.Text = AnsiToUtf8(text, ansiCharset);
    }
  }
  // Marked text is cut only after decoding: in UTF-16 a zero byte is half of an ordinary
  // character, "A" being 41 00 in little-endian order.
  if (const size_t nul = result.Text.find('\0'); nul != std::string::npos) result.Text.resize(nul);
  return result;
}

// Takes "\r\n", "\n" and a lone "\r" as line ends, and passes positions without them: "a\r\n\nb"
// gives (0, 1), (3, 0) and (4, 1).
void ForEachLine(std::string_view text, const std::function<void(std::size_t start, std::size_t length)>& line) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    line(start, i - start);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Only a last line without a line end is left here; text that ends in one yields no extra empty
  // line, and empty text yields none.
  if (start < text.size()) line(start, text.size() - start);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](size_t start, size_t length) { lines.emplace_back(text.substr(start, length)); });
  return lines;
}

std::vector<std::string> ReadLines(std::string_view bytes, TEncoding* encoding, const std::string& ansiCharset) {
  TDecodedText decoded = DecodeText(bytes, ansiCharset);
  if (encoding) *encoding = decoded.Encoding;
  return SplitLines(decoded.Text);
}

// Ends every line with "\r\n", the last one too, whatever line ends the text was read with.
std::string EncodeLines(const std::vector<std::string>& lines, TEncoding encoding, const std::string& ansiCharset) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  switch (encoding) {
  case TEncoding::Utf8:
    return "\xEF\xBB\xBF" + ToValidUtf8(text);
  case TEncoding::Utf8WithoutMark:
    return ToValidUtf8(text);
  case TEncoding::Utf16LE: {
    std::string out = "\xFF\xFE";
    AppendUtf16(out, text, false);
    return out;
  }
  case TEncoding::Utf16BE: {
    std::string out = "\xFE\xFF";
    AppendUtf16(out, text, true);
    return out;
  }
  case TEncoding::Ansi:
    break;
  }
  return Utf8ToAnsi(text, ansiCharset);
}

// Changes ASCII letters only, whatever the locale, so the bytes of longer UTF-8 characters pass
// through intact.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Strips spaces and tabs, not line ends. The result points into the caller's text and is valid
// only as long as that is.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string PercentEncode(std::string_view bytes, bool (*keep)(unsigned char)) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Unsigned before the shift: a negative char would index outside Hex. Byte E9, if not kept,
    // becomes "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += ch;
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 0xF];
    }
  }
  return out;
}

} // namespace ostrel
