#pragma once

#include "browse/Hover.h"
#include "browse/wx/ScrollBox.h"
#include "catalog/Catalog.h"
#include "catalog/Loader.h"
#include "net/Http.h"
#include "play/PageLayout.h"
#include "update/Updater.h"

#include <cstdint>
#include <memory>
#include <string>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

class wxHeaderCtrlEvent;
class wxWebView;
class wxWebViewEvent;

namespace ostrel {

class TApplicationEvents;
class TBevelPanel;
class TFormPlacement;
class TGameListBox;
class THeaderControl;
class TSplitter;
class TThumbnails;
struct TMessage;

// What the main window is built with; the program passes its build-time
// hosts, tests their own servers.
struct TMainFormOptions {
  std::string ContentHost; // host[:port]
  std::string PartnerHost;
  std::string ExecutablePath; // the program an update replaces; empty for the running one
};

// The main window: game list on the left, browser area on the right, the
// thumbnail strip along the bottom. Its creation runs the start-up sequence.
class TMainForm : public wxFrame, private ICatalogView {
public:
  explicit TMainForm(const TMainFormOptions& options);
  ~TMainForm() override;

  // Restores the stored placement at the first showing.
  bool Show(bool show = true) override;

  // Controls, in the window's tree.
  TScrollBox* ScrollBox;
  wxWindow* PaintBox;
  TBevelPanel* Panel;
  TBevelPanel* LeftPanel;
  THeaderControl* HeaderControl;
  TGameListBox* ListBox;
  TSplitter* Splitter;
  TBevelPanel* RightPanel;
  wxWebView* WebBrowser;

  // Components without a window.
  THttpClient IdHTTP;
  std::unique_ptr<TFormPlacement> JvFormStorage;
  std::unique_ptr<TApplicationEvents> ApplicationEvents;
  wxTimer ShowHintTimer;
  wxTimer HideHintTimer;

  // State, shared by the window's handlers.
  wxIcon FIcon;                                // the program's small icon, drawn in each list row
  TCatalog FInfo;                              // the catalog, one name=value line per entry
  std::int32_t FItem = NoItem;                 // list row slot under the mouse
  std::string FStream;                         // the catalog response as received
  std::string FTempPath;                       // the thumbnail cache's folder, ending in "/"
  std::unique_ptr<TThumbnails> FThumbnails;    // decoded thumbnails of the strip and the popup
  // The browser control's in-place active object, looked up once by the
  // message hook where the control has one (Windows); released with the window.
  std::shared_ptr<void> FOleInPlaceActiveObject;

  // The update half of start-up (update/wx/MainUpdate.cpp).
  bool EndsAfterStartUp() const; // the new version is in place: this instance ends unseen

  void ListBoxMeasureItem(int index, int& height);
  void ListBoxDrawItem(wxDC& dc, int index, const wxRect& rect);
  // Browsing (browse/): order toggle, strip, preview popup.
  void HeaderControlSectionClick(wxHeaderCtrlEvent& event);
  void PaintBoxPaint(wxPaintEvent& event);
  void ListBoxClick();
  void PaintBoxMouseDown(wxMouseEvent& event);
  void PaintBoxMouseMove(wxMouseEvent& event);
  void ListBoxMouseEnter(wxMouseEvent& event);
  void ListBoxMouseMove(wxMouseEvent& event);
  void ListBoxMouseLeave(wxMouseEvent& event);
  void ShowHintTimerTimer();
  void HideHintTimerTimer();

  // Game play (play/): the double click on the list or the strip, the game
  // start at the end of the pause, the browser's layout, the browser host.
  void ListBoxDblClick(wxMouseEvent& event);
  void Start();
  void RightPanelResize();
  void ApplicationEventsMessage(TMessage& Msg, bool& Handled);
  void WebBrowserNewWindow3(wxWebViewEvent& event);

private:
  void CreateControls();
  void BindBrowseHandlers();
  void FormCreate();
  void FormDestroy();
  void FormClose(wxCloseEvent& event);
  void SavePlacement();

  // The catalog half of start-up fills these.
  void AddGame(const std::string& name) override;
  void AddGames(std::vector<std::string> names) override;
  void SetStripEntries(int entries) override;
  void SelectFirstGame() override;

  void FetchVersion();       // start-up steps 10 and 11
  void InstallUpdateIfDue(); // step 14

  std::string FContentBase;
  std::string FPartnerHost; // where the partner notice of a game start goes
  TUpdater FUpdater;
  TBrowserLayout FBrowserLayout; // the browser fills its panel, or has a game's page size
  void RightPanelSize(wxSizeEvent& event);
  bool FShown = false;
};

extern TMainForm* MainForm;

} // namespace ostrel
