/*
 * Asks the kernel, through its /proc link, which file this process runs.
 */
#include "base/Executable.h"

#include <climits>
#include <unistd.h>

namespace ostrel {

std::string RunningExecutable() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path silently, so a full buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

} // namespace ostrel
