// Opening the display ourselves, before wx does: wx would only log its own
// multi-line complaint and exit with 255.
#include "app/CommandLine.h"

#include <cstdlib>
#include <gtk/gtk.h>

namespace ostrel {

std::optional<std::string> DisplayError() {
  // wx's own initialisation finds GTK ready and goes on with this display.
  if (gtk_init_check(nullptr, nullptr)) return std::nullopt;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland)) return "Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  const char* name = gdk_get_display_arg_name();
  if (!name) name = x && *x ? x : wayland;
  return std::string("Cannot open the display \"") + name + "\"";
}

} // namespace ostrel
