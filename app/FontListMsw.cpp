#include "app/FontList.h"

namespace ostrel {

// The system holds its fonts ready: there is no list to load.
void LoadFontListAside() {}

} // namespace ostrel
