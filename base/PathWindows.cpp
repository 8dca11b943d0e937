#include "base/Path.h"

#include <cstdint>

namespace ostrel {

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

char PathSeparator() { return '\\'; }

std::size_t FileNameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::size_t FileNameLength(std::string_view name) {
  // NTFS counts UTF-16 units: a character of four UTF-8 bytes is two of
  // them, one of two or three bytes is one.
  std::size_t units = 0;
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if ((byte & 0xF8) == 0xF0) ++units;
  }
  return units;
}

std::size_t MaxFileNameLength() { return 255; }

} // namespace ostrel
