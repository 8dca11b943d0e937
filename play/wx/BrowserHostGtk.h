#pragma once

// The message hook's message under wxGTK: a keyboard event of wx. WebKit
// has had the key by then; what it passes back comes here.
#include "play/wx/BrowserHost.h"

class wxEvent;

namespace ostrel {

struct TMessage {
  wxEvent& Event;
};

bool IsKeyboardEvent(const wxEvent& event);

// A keyboard event aimed at `window` or at one of its children.
bool IsKeyboardEventFor(const wxEvent& event, const wxWindow* window);

} // namespace ostrel
