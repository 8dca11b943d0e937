#pragma once

#include <functional>
#include <memory>
#include <string>

class wxPoint;
class wxSize;
class wxTopLevelWindow;
class wxWebView;
class wxWindow;

namespace ostrel {

// Settles how the browser engine draws, before anything starts it (the
// program's first step). A choice the user's environment made stands.
void PrepareBrowserEngine();

// The browser control of this toolkit (WebKitGTK; on Windows the system's
// control), ready for pages. No control at all is an error.
wxWebView* NewBrowserControl(wxWindow* parent, const wxPoint& position, const wxSize& size);

// Opens `address` in the browser control; every page the program opens
// goes this way. A load that the browser drops unfinished, with no error,
// because its content process was ended under it (WebKitGTK, on a busy
// machine) is asked for once more.
void LoadPage(wxWebView& view, const std::string& address);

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

// Above all other windows, the focus left where it is. The toolkit's own
// Raise() would also activate the window.
void RaiseWithoutActivating(wxTopLevelWindow& window);

// What the message hook is given: the toolkit's own form of an input
// message (BrowserHostGtk.h, BrowserHostMsw.h).
struct TMessage;

// The application-wide message hook: input messages of the GUI thread pass
// `OnMessage` first; when it sets `handled`, the toolkit does nothing more
// with the message. Registered for as long as the object lives.
class TApplicationEvents {
public:
  using TMessageHandler = std::function<void(TMessage& msg, bool& handled)>;
  explicit TApplicationEvents(TMessageHandler onMessage);
  ~TApplicationEvents();
  TApplicationEvents(const TApplicationEvents&) = delete;
  TApplicationEvents& operator=(const TApplicationEvents&) = delete;

  struct THook;

private:
  std::unique_ptr<THook> FHook;
};

} // namespace ostrel
