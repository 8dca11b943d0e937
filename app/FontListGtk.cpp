#include "app/FontList.h"

#include <pango/pangocairo.h>

namespace ostrel {

// Pango reads the font configuration on a thread of its own once the font
// map is made; the toolkit makes the same map later, at its first text.
void LoadFontListAside() { pango_cairo_font_map_get_default(); }

} // namespace ostrel
