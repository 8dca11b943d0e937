// The main window's handlers of game play: the double click that starts the
// advertisement pause, the game start, the browser's layout, and the browser
// host's new windows to the default browser. The keys for the page are the
// toolkit's own: MainPlayGtk.cpp, MainPlayMsw.cpp.
#include "app/Main.h"

#include "app/Controls.h"
#include "browse/wx/GameList.h"
#include "catalog/Address.h"
#include "catalog/Entry.h"
#include "play/GamePage.h"
#include "play/wx/BrowserHost.h"
#include "play/wx/Progress.h"

#include <algorithm>
#include <string>
#include <wx/webview.h>

namespace ostrel {

namespace {

// The selected row's name and its entry value (the first line with that name).
struct TSelectedEntry {
  std::string Name, Value;
};

TSelectedEntry SelectedEntry(const TCatalog& info, int row) {
  std::string name(info.Name(row));
  std::string value = info.Value(name);
  return {std::move(name), std::move(value)};
}

} // namespace

void TMainForm::ListBoxDblClick(wxMouseEvent& event) {
  event.Skip(); // the list still does its own part of a double click
  LoadPage(*WebBrowser, AdvertisementAddress(FContentBase));
  if (!ProgressForm) return;
  // Showing and bringing it to the front activates it, which starts the count.
  ProgressForm->Show();
  ProgressForm->Raise();
}

void TMainForm::Start() {
  if (IsIconized()) Restore();
  RaiseWithoutActivating(*this);
  const int row = ListBox->Selected();
  if (row < 0) return;
  const TSelectedEntry entry = SelectedEntry(FInfo, row);
  IdHTTP.GetText(PartnerNoticeAddress(FPartnerHost, entry.Name)); // the answer is of no use
  const std::vector<std::string> tokens = EntryTokens(entry.Value);
  RightPanelResize();
  // Unescaped: the browser encodes what an address may not hold.
  LoadPage(*WebBrowser, GamePageAddress(FContentBase, entry.Name, tokens));
  FocusPage(*WebBrowser);
}

void TMainForm::RightPanelResize() {
  const wxSize client = RightPanel->GetClientSize();
  const TPanelSize panel{client.x, client.y};
  // What the rule got to is applied also when it stops at a bad token.
  struct TApply {
    wxWindow* Browser;
    const TBrowserLayout& Layout;
    ~TApply() {
      const TBounds& b = Layout.Bounds;
      Browser->SetSize(b.Left, b.Top, std::max(0, b.Width), std::max(0, b.Height), wxSIZE_ALLOW_MINUS_ONE);
    }
  } apply{WebBrowser, FBrowserLayout};
  if (FBrowserLayout.Fill) FBrowserLayout.Bounds = FillBounds(panel); // the filling browser follows the panel
  const int row = ListBox->Selected();
  if (row < 0) return;
  LayoutBrowser(EntryTokens(SelectedEntry(FInfo, row).Value), panel, FBrowserLayout);
}

void TMainForm::RightPanelSize(wxSizeEvent&) { RightPanelResize(); }

void TMainForm::WebBrowserNewWindow3(wxWebViewEvent& event) {
  // The browser never opens a window of its own for the request: there is
  // nothing to cancel. Web addresses go to the user's browser, others nowhere.
  const std::string address = event.GetURL().utf8_string();
  if (IsWebAddress(address)) OpenDefaultBrowserFunction()(address);
}

} // namespace ostrel
