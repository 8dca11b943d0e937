#pragma once

#include <functional>

class wxWindow;

// Calls `painted` once, when the window's first frame is done: after the
// toolkit's whole draw of the window, its children included, that its first
// paint event begins. The start-up benchmarks time this same event in the
// player and in the bare web view.
void OnFirstFrame(wxWindow& window, std::function<void()> painted);
