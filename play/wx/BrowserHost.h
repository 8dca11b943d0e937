#pragma once

#include <functional>
#include <string>
#include <wx/eventfilter.h>

class wxEvent;
class wxWebView;
class wxWindow;

namespace ostrel {

// Opens an address in the user's default web browser; with none to be
// found, writes a log line and shows nothing. Tests put their own function
// in its place.
using TOpenBrowserFunction = std::function<void(const std::string& address)>;
TOpenBrowserFunction& OpenDefaultBrowserFunction();

// Every request of a page for a new window (a target=_blank link,
// window.open) reaches the view's wxEVT_WEBVIEW_NEWWINDOW handler, and the
// browser opens no window of its own for it.
void RouteNewWindowRequests(wxWebView& view);

// Writes the log line of each page load that fails. A load that another
// load replaced (a double click while the advertisement loads, a game start)
// did not fail and is left out.
void LogFailedLoads(wxWebView& view);

// Gives the page the keyboard, also while the browser's window is not the
// active one: a game starts from the pause window's tick, and the keys must
// reach it once the main window is active again, without a click.
void FocusPage(wxWebView& view);

// The application-wide message hook: every keyboard event of the GUI thread
// passes `OnMessage` first (no other event can be meant for a page); when it
// sets `handled`, the toolkit does nothing more with the event. Registered
// for as long as the object lives.
class TApplicationEvents : public wxEventFilter {
public:
  using TMessageHandler = std::function<void(wxEvent& msg, bool& handled)>;
  explicit TApplicationEvents(TMessageHandler onMessage);
  ~TApplicationEvents() override;
  TApplicationEvents(const TApplicationEvents&) = delete;
  TApplicationEvents& operator=(const TApplicationEvents&) = delete;

  int FilterEvent(wxEvent& event) override;

private:
  TMessageHandler FOnMessage;
};

bool IsKeyboardEvent(const wxEvent& event);

// A keyboard event aimed at `window` or at one of its children.
bool IsKeyboardEventFor(const wxEvent& event, const wxWindow* window);

} // namespace ostrel
