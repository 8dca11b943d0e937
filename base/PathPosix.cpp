/*
 * Answers path questions by POSIX rules: only a slash separates folders, so a backslash belongs to
 * the name, and lengths count bytes.
 */
#include "base/Path.h"

#include <climits>

namespace ostrel {

bool IsPathSeparator(char c) { return c == '/'; }

char PathSeparator() { return '/'; }

std::size_t FileNameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t FileNameLength(std::string_view name) { return name.size(); }

std::size_t MaxFileNameLength() { return NAME_MAX; }

} // namespace ostrel
