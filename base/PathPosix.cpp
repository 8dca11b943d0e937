#include "base/Path.h"

namespace ostrel {

bool IsPathSeparator(char c) { return c == '/'; }

char PathSeparator() { return '/'; }

std::size_t FileNameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

} // namespace ostrel
