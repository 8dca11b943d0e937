#pragma once

#include <cstddef>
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

} // namespace ostrel
