#include "play/wx/FlashHandler.h"

#include "play/Flash.h"

#include <wx/webview.h>

namespace ostrel {

namespace {

// Ruffle needs WebAssembly, which the system's Internet Explorer control
// does not have; and wx's Edge control serves no scheme of the program's.
// So a Flash game gets this page of ours instead of a broken one.
const wxString NoFlashPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Flash game</title></head>"
    "<body style=\"font-family: Tahoma, sans-serif; font-size: 10pt; margin: 2em\">"
    "<p><b>This Flash game cannot be played here.</b></p>"
    "<p>Flash games need a newer browser control than this Windows build of the player has. "
    "The other games play as usual.</p></body></html>";

} // namespace

void RegisterFlashHandler(wxWebView& browser, const std::string&, std::function<bool(std::string_view)>) {
  browser.Bind(wxEVT_WEBVIEW_NAVIGATING, [&browser](wxWebViewEvent& event) {
    event.Skip();
    const wxString address = event.GetURL();
    if (!address.Lower().StartsWith(wxString::FromUTF8(std::string(FlashScheme)) + ":")) return;
    event.Veto(); // the control knows no such scheme: its error page would follow
    if (ParseFlashRequest(address.utf8_string()).Kind != TFlashRequest::EKind::Page) return;
    // After the control has finished with the navigation it was asked for.
    browser.CallAfter([&browser] { browser.SetPage(NoFlashPage, wxString()); });
  });
}

} // namespace ostrel
