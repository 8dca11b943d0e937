// The main window's message hook under wxGTK.
#include "app/Main.h"

#include "play/wx/BrowserHostGtk.h"

#include <wx/webview.h>

namespace ostrel {

void TMainForm::ApplicationEventsMessage(TMessage& Msg, bool& Handled) {
  // Keys for the page are the page's: the browser has had them first, and
  // what it passes back must not move the focus or reach our own shortcuts.
  Handled = IsKeyboardEventFor(Msg.Event, WebBrowser);
}

} // namespace ostrel
