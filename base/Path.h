#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

// How this system writes a path. Paths cross the platform layer as UTF-8
// text; "/" separates folders everywhere, and on Windows "\" does too.

// True for a character that separates a path's folders.
bool IsPathSeparator(char c);

// The separator this system writes between folders.
char PathSeparator();

// Where the path's last part, its file name, starts: just after its last
// separator, or 0 when it has none.
std::size_t FileNameStart(std::string_view path);

// How long the UTF-8 file name `name` is in the units this system's file
// system counts: bytes on Linux (ext4), UTF-16 units on Windows (NTFS).
std::size_t FileNameLength(std::string_view name);

// The longest file name a folder takes, in those units.
std::size_t MaxFileNameLength();

// A UTF-8 path as std::filesystem takes it, and back: its narrow strings
// are the ANSI code page on Windows, which can't hold every name.
inline std::filesystem::path FileSystemPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
inline std::string GenericUtf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

} // namespace ostrel
