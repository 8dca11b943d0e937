#pragma once

namespace ostrel {

// Starts loading the system's list of fonts on a thread of the toolkit's
// own, while the program makes its first windows: the first face asked for
// (the windows' font, the first text painted) then finds the list ready
// instead of waiting for it.
void LoadFontListAside();

} // namespace ostrel
