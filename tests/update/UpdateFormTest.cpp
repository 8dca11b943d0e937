// The update half of start-up in the real main window: the update window
// while a signed new version downloads from nginx, the new copy started, and
// this instance ending without its main window.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Placement.h"
#include "app/Program.h"
#include "base/Files.h"
#include "browse/wx/GameList.h"
#include "tests/support/Child.h"
#include "tests/support/Environment.h"
#include "tests/support/Nginx.h"
#include "update/Signature.h"
#include "update/wx/UpdateForm.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

// What the update window looked like the first time the bar had moved, and
// how often it was painted while open.
class TUpdateWindowWatch : public wxEventFilter {
public:
  TUpdateWindowWatch() { wxEvtHandler::AddFilter(this); }
  ~TUpdateWindowWatch() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    if (!UpdateForm) return Event_Skip;
    if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == UpdateForm) ++Paints;
    if (const std::vector<std::string> actions = AllowedActions(); !actions.empty()) Actions = actions;
    if (event.GetEventType() == wxEVT_CLOSE_WINDOW && event.GetEventObject() == UpdateForm) {
      ++CloseRequests;
      ValueAtClose = UpdateForm->ProgressBar->GetValue();
    }
    if (CloseRequests > 0 && UpdateForm->ProgressBar->GetValue() > ValueAtClose) StayedOpen = true;
    if (OnEvent) OnEvent();
    if (!Seen && UpdateForm->IsShown() && UpdateForm->ProgressBar->GetValue() > 0) {
      Seen = true;
      Caption = UpdateForm->GetTitle().utf8_string();
      ClientSize = UpdateForm->GetClientSize();
      Style = UpdateForm->GetWindowStyleFlag();
      Rect = UpdateForm->GetScreenRect();
      BarRect = UpdateForm->ProgressBar->GetRect();
      Range = UpdateForm->ProgressBar->GetRange();
      Value = UpdateForm->ProgressBar->GetValue();
    }
    return Event_Skip;
  }

  // A property of the update window's X window, as 32-bit items.
  static std::vector<unsigned long> Property(const char* name) {
    GdkWindow* window = gtk_widget_get_window(UpdateForm->GetHandle());
    if (!window || !GDK_IS_X11_WINDOW(window)) return {};
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(window), XInternAtom(display, name, False), 0, 64, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
      items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
      XFree(data);
    }
    return items;
  }

  // What the window manager offers the user for the window; empty before it manages it.
  static std::vector<std::string> AllowedActions() {
    std::vector<std::string> names;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (const unsigned long atom : Property("_NET_WM_ALLOWED_ACTIONS")) {
      char* name = XGetAtomName(display, atom);
      names.emplace_back(name);
      XFree(name);
    }
    return names;
  }

  bool Seen = false;
  int Paints = 0;
  std::vector<std::string> Actions;
  int CloseRequests = 0, ValueAtClose = 0;
  bool StayedOpen = false;
  std::function<void()> OnEvent;
  std::string Caption;
  wxSize ClientSize;
  long Style = 0;
  wxRect Rect, BarRect;
  int Range = 0, Value = 0;
};

class UpdateWindowTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    FServer.Put("_flashers_/info.txt", "Snake - snake.html5\r\n");
    FServer.Put("_flashers_/snake.jpg", "jpeg");
    FServer.Put("_flashers_/ad.html", "<html></html>");
    FBuild1 = Build("build 1", 1);
    FBuild2 = Build("build 2" + std::string(8 << 20, 'x'), 2); // long enough for many progress events
    WriteTextFile(FExe, FBuild1);
    fs::permissions(FExe, fs::perms(0755));
    FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
    FRemote = "2.0\r\n" + FServer.Address("/_flashers_/OstrelGamePlayer.new") + "\r\n";
    FServer.Put("_flashers_/version.txt", FRemote);
    fs::remove(FWork / "version.txt");
    // The new copy, a stand-in for the player, finds the server and its
    // record through the environment it inherits.
    SetEnvironment("OSTREL_TEST_CONTENT_BASE", FServer.Address("/_flashers_/").c_str());
    SetEnvironment("OSTREL_TEST_RECORD", (FInstall / "ran.txt").c_str());
  }
  void TearDown() override {
    GuiTest::TearDown();
    SetEnvironment("OSTREL_TEST_CONTENT_BASE", nullptr);
    SetEnvironment("OSTREL_TEST_RECORD", nullptr);
  }

  std::string Build(const std::string& tag, std::uint64_t sequence) {
    WriteTextFile(FInstall / "signing", ReadFile(OSTREL_UPDATE_DRIVER) + "\n" + tag + "\n");
    SignFile(FInstall / "signing", FKey, sequence);
    return ReadFile(FInstall / "signing");
  }

  // The started copy is this process's child; nginx, the other one, stays.
  static void WaitForTheNewCopy() { ostrel::test::WaitForAnyChild(std::chrono::seconds(30)); }

  TMainForm* StartInstalledPlayer() {
    CreateWindowSet({FServer.HostAndPort(), FServer.HostAndPort(), FExe});
    ShowMainWindow();
    return MainForm;
  }

  // Slow where a test needs the window open for a while.
  TNginx FServer{"location /slow/ { limit_rate 8m; }\n"
                 // An identity filter that takes the length away: the body goes chunked.
                 "location /chunked/ { sub_filter_types *; sub_filter_once off; sub_filter 'OstrelGamePlayer' 'OstrelGamePlayer'; }"};
  TTempDir FInstall;
  const std::string FExe = FInstall / "OstrelGamePlayer";
  TKeyPair FKey = GenerateKeyPair();
  std::string FBuild1, FBuild2, FRemote;
};

TEST_F(UpdateWindowTest, ShowsTheDownloadThenTheNewVersionRunsInsteadOfTheMainWindow) {
  TUpdateWindowWatch watch;
  TMainForm* form = StartInstalledPlayer();
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();

  ASSERT_TRUE(watch.Seen) << "the bar never moved while the window was open";
  EXPECT_EQ(watch.Caption, "Ostrel Game Player - Upgrade to the next version...");
  EXPECT_EQ(watch.ClientSize, wxSize(282, 38));
  EXPECT_TRUE(watch.Style & wxCAPTION);
  EXPECT_FALSE(watch.Style & (wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX));
  EXPECT_EQ(watch.BarRect, wxRect(8, 8, 266, 17));
  EXPECT_EQ(watch.Range, static_cast<int>(FBuild2.size())) << "the range is the announced size";
  EXPECT_GT(watch.Value, 0);
  const wxPoint screenCentre = wxDisplay(0u).GetGeometry().GetPosition() + wxDisplay(0u).GetGeometry().GetSize() / 2;
  const wxPoint windowCentre = watch.Rect.GetPosition() + watch.Rect.GetSize() / 2;
  EXPECT_LE(std::abs(windowCentre.x - screenCentre.x), 2);
  EXPECT_LE(std::abs(windowCentre.y - screenCentre.y), 2);
  EXPECT_GT(watch.Paints, 0) << "the window was not painted during the download";
  EXPECT_EQ(UpdateForm, nullptr) << "the end of the download closes it";

  // This instance ends: its loop stops by itself, without the main window.
  EXPECT_FALSE(form->IsShown());
  bool guard = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    guard = true;
    wxTheApp->ExitMainLoop();
  });
  timer.StartOnce(30000);
  wxTheApp->OnRun();
  EXPECT_FALSE(guard) << "the event loop did not end";
  EXPECT_EQ(MainForm, nullptr);
  // A window never shown has no placement of its own: the player's stays.
  EXPECT_FALSE(fs::exists(TFormPlacement::ConfigFile().utf8_string()));

  // The new copy ran, found its version current, and removed the previous file.
  WaitForTheNewCopy();
  const std::string record = ReadFile(FInstall / "ran.txt");
  EXPECT_EQ(record, std::to_string(std::hash<std::string>{}(FBuild2)) + "|current|0\n");
  EXPECT_TRUE(ReadFile(FExe) == FBuild2);
  EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.old"));
  EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.new"));
  EXPECT_EQ(ReadFile(FWork / "version.txt"), FRemote);
}

// Under a window manager: the window asks for a caption bar without menu or
// buttons, and a close request (openbox offers one anyway) leaves it open
// until the download ends.
TEST_F(UpdateWindowTest, UnderAWindowManagerItAsksForNoButtonsAndCannotBeClosed) {
  // The test display runs openbox already.
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  std::filesystem::create_directories(FServer.Root() + "slow");
  FServer.Put("slow/OstrelGamePlayer.new", FBuild2); // about a second at 8 MB/s
  FServer.Put("_flashers_/version.txt", "2.0\r\n" + FServer.Address("/slow/OstrelGamePlayer.new") + "\r\n");
  TUpdateWindowWatch watch;
  std::vector<unsigned long> hints;
  bool asked = false;
  watch.OnEvent = [&] {
    hints = TUpdateWindowWatch::Property("_MOTIF_WM_HINTS");
    if (asked || watch.Actions.empty()) return;
    // As the window manager's close button does it.
    asked = true;
    GdkWindow* window = gtk_widget_get_window(UpdateForm->GetHandle());
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(window);
    request.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[1] = 2; // from a pager or the like: obeyed at once
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
  };
  StartInstalledPlayer();

  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  ASSERT_FALSE(watch.Actions.empty()) << "the window manager never managed the update window";
  ASSERT_GE(hints.size(), 3u) << "no Motif hints";
  constexpr unsigned long Functions = 1, Decorations = 2, FuncResize = 2, FuncMove = 4, DecorMenu = 16,
                          DecorMinimize = 32, DecorMaximize = 64, DecorTitle = 8;
  EXPECT_EQ(hints[0] & (Functions | Decorations), Functions | Decorations);
  EXPECT_EQ(hints[1], FuncResize | FuncMove) << "no close, minimize or maximize";
  EXPECT_TRUE(hints[2] & DecorTitle);
  EXPECT_FALSE(hints[2] & (DecorMenu | DecorMinimize | DecorMaximize));
  EXPECT_TRUE(asked);
  EXPECT_GE(watch.CloseRequests, 1) << "the close request never reached the window";
  EXPECT_TRUE(watch.StayedOpen) << "the window closed before the download ended";
  EXPECT_TRUE(ReadFile(FExe) == FBuild2) << "the update went on";
  RunUntil([] { return MainForm == nullptr; }, 5000);
  WaitForTheNewCopy();
}

TEST_F(UpdateWindowTest, WithoutAnAnnouncedSizeTheBarPulsesAndTheUpdateGoesOn) {
  std::filesystem::create_directories(FServer.Root() + "chunked");
  FServer.Put("chunked/OstrelGamePlayer.new", FBuild2);
  FServer.Put("_flashers_/version.txt", "2.0\r\n" + FServer.Address("/chunked/OstrelGamePlayer.new") + "\r\n");
  TUpdateWindowWatch watch;
  int events = 0, range = -1;
  watch.OnEvent = [&] {
    ++events;
    range = UpdateForm->ProgressBar->GetRange();
  };
  StartInstalledPlayer();
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  EXPECT_GT(events, 0);
  EXPECT_EQ(range, 0) << "no Content-Length, no range";
  EXPECT_TRUE(ReadFile(FExe) == FBuild2);
  RunUntil([] { return MainForm == nullptr; }, 5000);
  WaitForTheNewCopy();
}

TEST_F(UpdateWindowTest, AFailedOrRefusedDownloadOpensTheMainWindowWithTheCurrentVersion) {
  const std::string unsignedBuild = ReadFile(OSTREL_UPDATE_DRIVER);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"missing", {"HTTP/1.1 404 Not Found."}},
      {"unsigned", {}},
  };
  for (const auto& [name, errors] : cases) {
    FErrors.clear();
    if (name == "missing") FServer.Put("_flashers_/version.txt", "2.0\r\n" + FServer.Address("/_flashers_/gone") + "\r\n");
    if (name == "unsigned") {
      FServer.Put("_flashers_/version.txt", FRemote);
      FServer.Put("_flashers_/OstrelGamePlayer.new", unsignedBuild);
    }
    TMainForm* form = StartInstalledPlayer();
    EXPECT_EQ(FErrors, errors) << name;
    EXPECT_EQ(UpdateForm, nullptr) << name;
    EXPECT_TRUE(form->IsShown()) << name;
    EXPECT_FALSE(form->EndsAfterStartUp()) << name;
    EXPECT_TRUE(ReadFile(FExe) == FBuild1) << name;
    EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.new")) << name;
    EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.old")) << name;
    EXPECT_FALSE(fs::exists(FWork / "version.txt")) << name;
    ClosePlayer();
  }
}

TEST_F(UpdateWindowTest, AMissingVersionFileEndsStartUpBeforeTheAdvertisement) {
  fs::remove(FServer.Root() + "_flashers_/version.txt");
  TMainForm* form = StartInstalledPlayer();
  EXPECT_EQ(FErrors, std::vector<std::string>{"HTTP/1.1 404 Not Found."});
  EXPECT_TRUE(form->IsShown());
  EXPECT_EQ(form->ListBox->Count(), 1);
  EXPECT_EQ(form->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
  EXPECT_TRUE(ReadFile(FExe) == FBuild1);
}

TEST_F(UpdateWindowTest, AnUnwritableLocalVersionFileShowsTheErrorAndEndsWithoutTheNewCopy) {
  fs::create_directories(FWork / "version.txt"); // a folder where the file must go
  TMainForm* form = StartInstalledPlayer();
  EXPECT_EQ(FErrors, std::vector<std::string>{"Cannot create file \"version.txt\". Is a directory."});
  EXPECT_FALSE(form->IsShown());
  EXPECT_TRUE(form->EndsAfterStartUp());
  EXPECT_TRUE(RunUntil([] { return MainForm == nullptr; }, 5000)) << "this instance goes on";
  EXPECT_TRUE(ReadFile(FExe) == FBuild2) << "the new program is in place for the next start";
  EXPECT_FALSE(fs::exists(FInstall / "ran.txt")) << "the new copy was started";
}

} // namespace
} // namespace ostrel::test
