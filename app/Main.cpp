#include "app/Main.h"

#include "app/Controls.h"
#include "app/ErrorBox.h"
#include "app/Placement.h"
#include "app/Splash.h"
#include "base/Errors.h"
#include "base/Executable.h"
#include "base/Files.h"
#include "browse/Strip.h"
#include "browse/wx/GameList.h"
#include "browse/wx/Thumbnails.h"
#include "catalog/Address.h"
#include "play/Flash.h"
#include "play/wx/BrowserHost.h"
#include "play/wx/FlashHandler.h"
#include "resources/Resources.h"
#include "ui/Font.h"

#include <wx/headerctrl.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/math.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/webview.h>

namespace ostrel {

TMainForm* MainForm = nullptr;

namespace {

wxBitmap Picture(const resources::TResource& resource) {
  wxMemoryInputStream in(resource.Data, resource.Size);
  return wxBitmap(wxImage(in, wxBITMAP_TYPE_PNG));
}

wxIconBundle ProgramIcons() {
  wxIconBundle icons;
  for (const resources::TResource* r : {&resources::Icon16Png, &resources::Icon32Png, &resources::Icon48Png}) {
    wxIcon icon;
    icon.CopyFromBitmap(Picture(*r));
    icons.AddIcon(icon);
  }
  return icons;
}

// The program's own icon at the system's small icon size, from the bundle's
// picture for the window's scale factor: at 2 it is the 32-pixel one, drawn
// in 16 logical pixels.
wxIcon SmallProgramIcon(double scale) {
  int size = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X);
  if (size <= 0) size = 16;
  const int pixels = wxRound(size * scale);
  wxIcon icon = ProgramIcons().GetIcon(wxSize(pixels, pixels), wxIconBundle::FALLBACK_NEAREST_LARGER);
  if (!icon.IsOk()) return wxNullIcon; // the game list is then drawn without icons
  if (icon.GetWidth() != pixels) {
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    wxImage image = bitmap.ConvertToImage();
    image.Rescale(pixels, pixels, wxIMAGE_QUALITY_HIGH);
    icon.CopyFromBitmap(wxBitmap(image));
  }
  icon.SetScaleFactor(scale);
  return icon;
}

// Hides the splash window however the start-up sequence ends.
class THideOnExit {
public:
  explicit THideOnExit(wxWindow* window) : FWindow(window) {}
  ~THideOnExit() { FWindow->Hide(); }
  THideOnExit(const THideOnExit&) = delete;
  THideOnExit& operator=(const THideOnExit&) = delete;

private:
  wxWindow* FWindow;
};

} // namespace

TMainForm::TMainForm(const TMainFormOptions& options)
    : wxFrame(nullptr, wxID_ANY, "Ostrel Game Player"), ShowHintTimer(this), HideHintTimer(this),
      FContentBase(ContentBaseAddress(options.ContentHost)), FPartnerHost(options.PartnerHost),
      FUpdater(IdHTTP, FContentBase, options.ExecutablePath.empty() ? RunningExecutable() : options.ExecutablePath) {
  // The splash first of all; the window manager maps it while the window's
  // own settings and its lighter controls are made.
  SplashForm = new TSplashForm(this);
  SplashForm->ShowNow();
  SetName("MainForm");
  SetIcons(ProgramIcons());
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetFont(FormFont());
  CreateControls();
  BindBrowseHandlers();
  SetClientSize(624, 442);
  CentreOnScreen();
  JvFormStorage = std::make_unique<TFormPlacement>(*this, "MainForm");
  MainForm = this; // the handlers of start-up already find the window through it

  Bind(wxEVT_CLOSE_WINDOW, &TMainForm::FormClose, this);
  ListBox->Bind(wxEVT_LEFT_DCLICK, &TMainForm::ListBoxDblClick, this);
  PaintBox->Bind(wxEVT_LEFT_DCLICK, &TMainForm::ListBoxDblClick, this);
  RightPanel->Bind(wxEVT_SIZE, &TMainForm::RightPanelSize, this);
  RouteNewWindowRequests(*WebBrowser);
  WebBrowser->Bind(wxEVT_WEBVIEW_NEWWINDOW, &TMainForm::WebBrowserNewWindow3, this);
  ApplicationEvents = std::make_unique<TApplicationEvents>(
      [this](TMessage& msg, bool& handled) { ApplicationEventsMessage(msg, handled); });

  // The creation handler's errors go to the error box like any handler's.
  try {
    FormCreate();
  } catch (...) {
    ShowCurrentException();
  }
}

TMainForm::~TMainForm() {
  // A window that was never shown (an instance that updated itself) has no
  // placement to keep, and must not overwrite the player's own.
  if (FShown && !JvFormStorage->Saved()) SavePlacement();
  FormDestroy();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateControls() {
  Panel = new TBevelPanel(this);
  LeftPanel = new TBevelPanel(Panel);
  HeaderControl = new THeaderControl(LeftPanel);
  HeaderControl->AppendColumn(wxHeaderColumnSimple("Alphabetical", 150, wxALIGN_CENTRE, wxCOL_RESIZABLE));
  HeaderControl->SetMinSize(wxSize(150, 17));
  ListBox = new TGameListBox(
      LeftPanel, [this](int index, int& height) { ListBoxMeasureItem(index, height); },
      [this](wxDC& dc, int index, const wxRect& rect) { ListBoxDrawItem(dc, index, rect); });
  ListBox->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)); // the rows in the desktop's own font and size
  // The theme's list colours, read once: a list without colours of its own
  // makes a toolkit list (GTK) to read them for every row and every paint.
  ListBox->SetOwnBackgroundColour(ListBox->GetBackgroundColour());
  ListBox->SetOwnForegroundColour(ListBox->GetForegroundColour());
  Splitter = new TSplitter(Panel, LeftPanel);
  RightPanel = new TBevelPanel(Panel);
  ScrollBox = new TScrollBox(this, wxSize(624, 150));
  PaintBox = ScrollBox->PaintBox();

  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(HeaderControl, 0, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 1);
  left->Add(ListBox, 1, wxEXPAND | wxLEFT | wxBOTTOM | wxRIGHT, 1);
  LeftPanel->SetSizer(left);
  LeftPanel->SetMinSize(wxSize(152, -1));

  // No sizer in RightPanel: RightPanelResize places the browser.
  auto* panel = new wxBoxSizer(wxHORIZONTAL);
  panel->Add(LeftPanel, 0, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 1);
  panel->Add(Splitter, 0, wxEXPAND | wxTOP | wxBOTTOM, 1);
  panel->Add(RightPanel, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 1);
  Panel->SetSizer(panel);

  // 8 pixels to the window's left, top and right edges, 4 above the strip.
  auto* form = new wxBoxSizer(wxVERTICAL);
  form->Add(Panel, 1, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 8);
  form->Add(ScrollBox, 0, wxEXPAND | wxTOP, 4);
  SetSizer(form);

  // The splash is painted before the browser control, the slow part, is
  // built: no event loop runs until start-up is over, so a splash left
  // unpainted now would stand empty on the screen until then. The browser
  // comes last, so that its processes start when the rest is done.
  SplashForm->Paint();
  WebBrowser = NewBrowserControl(RightPanel, wxPoint(1, 1), wxSize(449, 276));
  // Its only entries are Back, Forward and Reload: Back leaves a game for a blank page.
  WebBrowser->EnableContextMenu(false);
  // The browser shows its own page for a load that fails; the log says which.
  LogFailedLoads(*WebBrowser);
  // Flash games play in a page of our own.
  RegisterFlashHandler(*WebBrowser, FContentBase, [this](std::string_view file) { return IsCatalogGameFile(FInfo, file); });
}

void TMainForm::FormCreate() {
  // 1. Shown and painted since the window's creation began; painted here
  // where that creation could not wait for it.
  SplashForm->Paint();
  const THideOnExit hideSplash(SplashForm); // also when a step below fails
  FItem = NoItem;                            // 2
  FIcon = SmallProgramIcon(GetContentScaleFactor()); // 3
  FInfo.Clear();                             // 4
  FTempPath = CacheFolder();                 // 5
  FStream.clear();                           // 6

  TCatalogLoader loader(IdHTTP, FContentBase, FTempPath, SplashForm); // the splash shows what start-up waits for
  loader.LoadCatalog(FStream, FInfo);         // 7
  loader.AddGamesAndThumbnails(FInfo, *this); // 8
  loader.SelectFirstGame(*this);              // 9
#if OSTREL_SELF_UPDATE
  FetchVersion(); // 10, 11
#endif
  LoadPage(*WebBrowser, AdvertisementAddress(FContentBase)); // 12: the browser loads it once the loop runs
  SplashForm->Hide();                                                // 13
#if OSTREL_SELF_UPDATE
  InstallUpdateIfDue(); // 14
#endif
}

void TMainForm::FormDestroy() {
  FIcon = wxNullIcon;
  FInfo.Clear();
  FStream.clear();
  FStream.shrink_to_fit();
}

bool TMainForm::Show(bool show) {
  if (show && !FShown) {
    FShown = true;
    try {
      JvFormStorage->Restore();
    } catch (...) {
      ShowCurrentException();
    }
  }
  return wxFrame::Show(show);
}

void TMainForm::FormClose(wxCloseEvent& event) {
  SavePlacement();
  event.Skip(); // closing the main window ends the program
}

void TMainForm::SavePlacement() {
  try {
    JvFormStorage->Save();
  } catch (...) {
    ShowCurrentException();
  }
}

void TMainForm::AddGame(const std::string& name) { ListBox->Append(name); }

void TMainForm::AddGames(std::vector<std::string> names) { ListBox->Append(std::move(names)); }

void TMainForm::SetStripEntries(int entries) { ScrollBox->SetStripWidth(StripWidth(entries)); }

void TMainForm::SelectFirstGame() {
  // Set by the program: no list handler runs.
  if (ListBox->Count() > 0) ListBox->SetSelection(0);
}

} // namespace ostrel
