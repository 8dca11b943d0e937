#pragma once

#include "app/Main.h"

namespace ostrel {

// Program entry's windows, in their order: the main window, whose creation
// runs start-up, then (CreatePopupWindows) the advertisement pause and the
// preview popup, hidden.
void CreateWindowSet(const TMainFormOptions& options);
// Makes the pause and the popup of the main window, once.
void CreatePopupWindows();

// Shows the main window maximized, as its form says, and makes the pause
// and the popup once the event loop runs; closing it ends the program.
// After an installed update it ends the program unseen instead.
void ShowMainWindow();

} // namespace ostrel
