#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// How a server text was encoded; a version file is written back the same way.
// Ansi is the content's single-byte code page (ContentCharset).
enum class TEncoding { Ansi, Utf8, Utf16LE, Utf16BE, Utf8WithoutMark };

struct TDecodedText {
  std::string Text; // UTF-8, cut at its first NUL
  TEncoding Encoding = TEncoding::Ansi;
};

// The content's single-byte code page for texts without a byte-order mark
// that are not UTF-8, fixed at build time (CONTENT_CHARSET), as ICU names it.
std::string ContentCharset();

// Byte-order mark first (EF BB BF, FF FE, FE FF, in that order; the mark is
// dropped); else well-formed UTF-8 as it stands; else `ansiCharset`, where
// each byte stays its own character. Bytes that don't decode become U+FFFD.
TDecodedText DecodeText(std::string_view bytes, const std::string& ansiCharset = ContentCharset());

// Whether DecodeText gives these bytes back as they are: no byte-order
// mark, no NUL, well-formed UTF-8.
bool DecodesUnchanged(std::string_view bytes);

// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// Lines end at CR LF, a lone LF or a lone CR; a final break starts no line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines, each handed to `line` as where it starts in `text` and how
// long it is, for a caller that keeps the text whole.
void ForEachLine(std::string_view text, const std::function<void(std::size_t start, std::size_t length)>& line);

// Decode, then split.
std::vector<std::string> ReadLines(std::string_view bytes, TEncoding* encoding = nullptr,
                                   const std::string& ansiCharset = ContentCharset());

// Each line followed by CR LF, in `encoding` with its byte-order mark (none
// for Ansi, where characters the charset lacks become '?', and none for
// Utf8WithoutMark).
std::string EncodeLines(const std::vector<std::string>& lines, TEncoding encoding,
                        const std::string& ansiCharset = ContentCharset());

// ASCII letters in lower case; every other byte, UTF-8 included, as it is,
// whatever the locale.
char Lower(char c);
std::string Lower(std::string_view text);

// The text without the spaces and tabs at its ends.
std::string_view Trim(std::string_view text);

// Every byte for which `keep` is false as "%" and two upper-case hex digits.
std::string PercentEncode(std::string_view bytes, bool (*keep)(unsigned char));

} // namespace ostrel
