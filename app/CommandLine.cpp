/*
 * Answers the arguments that need no window and words the message for a display that cannot be
 * opened.
 */
#include "app/CommandLine.h"

#include "catalog/Address.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

std::optional<int> AnswerCommandLine(int argc, char** argv, const std::string& contentHost) {
  for (int i = 1; i < argc; ++i) {
    // A negative result from fputs is a failed write and becomes exit status 1.
    if (std::strcmp(argv[i], "--version") == 0) return std::fputs("OstrelGamePlayer " OSTREL_VERSION "\n", stdout) < 0 ? 1 : 0;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      const std::string help = "usage: OstrelGamePlayer [--help | --version]\n"
                               "Plays the games of " + ContentBaseAddress(contentHost) +
                               "; see OstrelGamePlayer(6).\n";
      return std::fputs(help.c_str(), stdout) < 0 ? 1 : 0;
    }
  }
  return std::nullopt;
}

std::string DisplayError() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset, and DISPLAY goes first: with DISPLAY empty and
  // WAYLAND_DISPLAY "wayland-0", the name is "wayland-0".
  const char* name = x && *x ? x : wayland && *wayland ? wayland : nullptr;
  if (!name) return "Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  return std::string("Cannot open the display \"") + name + "\"";
}

} // namespace ostrel
