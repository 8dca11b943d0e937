#pragma once

#include "app/Main.h"

namespace ostrel {

// Program entry's windows, in their order: the main window, whose creation
// runs start-up, then the advertisement pause and the preview popup, hidden.
void CreateWindowSet(const TMainFormOptions& options);

// Shows the main window maximized, as its form says; closing it ends the
// program. After an installed update it ends the program unseen instead.
void ShowMainWindow();

} // namespace ostrel
