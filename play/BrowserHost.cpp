/*
 * Connects the program to wxWidgets' event stream and to the desktop's default browser. While a
 * TApplicationEvents object lives, its callback sees events ahead of their normal handlers.
 */
#include "play/BrowserHost.h"

#include <wx/event.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace ostrel {

// Returned by reference to one shared function object, so an assignment through it changes what
// later callers get.
TOpenBrowserFunction& OpenDefaultBrowserFunction() {
  static TOpenBrowserFunction function = [](const std::string& address) {
    // Nothing to report when no browser is registered: the window was cancelled anyway.
    wxLaunchDefaultBrowser(wxString::FromUTF8(address));
  };
  return function;
}

TApplicationEvents::TApplicationEvents(TMessageHandler onMessage) : FOnMessage(std::move(onMessage)) {
  wxEvtHandler::AddFilter(this);
}

TApplicationEvents::~TApplicationEvents() { wxEvtHandler::RemoveFilter(this); }

int TApplicationEvents::FilterEvent(wxEvent& event) {
  bool handled = false;
  FOnMessage(event, handled);
  // Event_Skip lets normal processing go on; Event_Processed ends it there.
  return handled ? Event_Processed : Event_Skip;
}

bool IsKeyboardEventFor(const wxEvent& event, const wxWindow* window) {
  const wxEventType type = event.GetEventType();
  if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN && type != wxEVT_CHAR && type != wxEVT_KEY_UP) return false;
  // A key event comes from the focused control, often a child, so the parents are searched too.
  for (auto* w = wxDynamicCast(event.GetEventObject(), wxWindow); w; w = w->GetParent())
    if (w == window) return true;
  return false;
}

} // namespace ostrel
