// The browser area keeps the page it was sent to: no history navigation by
// keys or mouse buttons, no page zoom, no context menu.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "play/wx/BrowserHost.h"
#include "tests/support/Nginx.h"

#include <cstdio>
#include <cstdlib>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

class BrowserAreaTest : public GuiTest {
protected:
  // The page reports the input that reached it in its title, so a test
  // waits for the report instead of a fixed time.
  void SetUp() override {
    GuiTest::SetUp();
    FServer.Put("_flashers_/info.txt", "");
    FServer.Put("_flashers_/ad.html", "");
    for (const char* page : {"first", "second"})
      FServer.Put(std::string(page) + ".html",
                  std::string("<html><head><title>") + page + "</title></head><body style='margin:0;height:100vh'><script>"
                  "document.addEventListener('keydown', e => { if (e.key === 'x') document.title = '" + page + " key ' + e.timeStamp; });"
                  "document.addEventListener('mousedown', e => { if (e.button === 0) document.title = '" + page + " click ' + e.timeStamp; });"
                  "document.addEventListener('contextmenu', e => { document.title = '" + page + " menu ' + e.timeStamp; });"
                  "</script></body></html>");
    FForm = StartPlayer(FServer.HostAndPort());
    Open("first");
    Open("second");
    ASSERT_TRUE(FForm->WebBrowser->CanGoBack());
    FForm->Raise();
    FForm->WebBrowser->SetFocus();
    const wxRect r = FForm->WebBrowser->GetScreenRect();
    FCentre = wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    FInput.MouseMove(FCentre);
    ASSERT_TRUE(RunUntil([&] { return wxGetMousePosition() == FCentre; }, 10000));
    // A click gives the page the keyboard, as a player's first click does.
    ASSERT_TRUE(PageSawClick());
  }

  void Open(const std::string& page) {
    LoadPage(*FForm->WebBrowser, FServer.Address("/" + page + ".html"));
    ASSERT_TRUE(Shows(page)) << page << " did not load";
  }

  // Waits until `page` is loaded; its title begins with its name.
  bool Shows(const std::string& page) {
    return RunUntil([&] {
      return !FForm->WebBrowser->IsBusy() && FForm->WebBrowser->GetCurrentURL().EndsWith("/" + page + ".html") &&
             FForm->WebBrowser->GetCurrentTitle().StartsWith(page);
    }, WebTimeoutMs);
  }

  // Waits until the page reports `what` (" key ", " click ", " menu ") anew.
  bool PageSaw(const char* what) {
    wxString report;
    const bool seen = RunUntil([&] {
      report = FForm->WebBrowser->GetCurrentTitle();
      return report.Contains(what) && report != FLastReport;
    }, WebTimeoutMs);
    FLastReport = report;
    return seen;
  }
  // Types "x" and waits until the page has seen it: everything sent before has been handled.
  bool PageSawKey() {
    XDoTool("key x");
    return PageSaw(" key ");
  }
  bool PageSawClick() {
    XDoTool("click 1");
    return PageSaw(" click ");
  }

  // Mapped windows on the screen: the main window, the splash and any popup.
  static int VisibleWindows() {
    FILE* out = ::popen("xdotool search --onlyvisible --maxdepth 1 --name ''", "r");
    int n = 0;
    for (int c; (c = std::fgetc(out)) != EOF;) n += c == '\n';
    ::pclose(out);
    return n;
  }

  bool OnFirstPage() { return FForm->WebBrowser->GetCurrentURL().EndsWith("/first.html"); }
  bool OnSecondPage() { return FForm->WebBrowser->GetCurrentURL().EndsWith("/second.html"); }

  static void XDoTool(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

  TNginx FServer;
  TMainForm* FForm = nullptr;
  wxUIActionSimulator FInput;
  wxPoint FCentre;
  wxString FLastReport;
};

TEST_F(BrowserAreaTest, BackAndForwardKeysDoNotNavigate) {
  FForm->WebBrowser->GoBack();
  ASSERT_TRUE(Shows("first"));
  ASSERT_TRUE(PageSawClick());
  XDoTool("key alt+Right XF86Forward shift+BackSpace");
  ASSERT_TRUE(PageSawKey());
  EXPECT_TRUE(OnFirstPage()) << FForm->WebBrowser->GetCurrentURL();

  FForm->WebBrowser->GoForward();
  ASSERT_TRUE(Shows("second"));
  ASSERT_TRUE(PageSawClick());
  XDoTool("key alt+Left XF86Back BackSpace");
  ASSERT_TRUE(PageSawKey());
  EXPECT_TRUE(OnSecondPage()) << FForm->WebBrowser->GetCurrentURL();
}

TEST_F(BrowserAreaTest, BackAndForwardMouseButtonsDoNotNavigate) {
  XDoTool("click 8");
  ASSERT_TRUE(PageSawClick());
  EXPECT_TRUE(OnSecondPage()) << FForm->WebBrowser->GetCurrentURL();

  FForm->WebBrowser->GoBack();
  ASSERT_TRUE(Shows("first"));
  XDoTool("click 9");
  ASSERT_TRUE(PageSawClick());
  EXPECT_TRUE(OnFirstPage()) << FForm->WebBrowser->GetCurrentURL();
}

TEST_F(BrowserAreaTest, ControlWheelDoesNotZoom) {
  XDoTool("keydown ctrl click 4 click 4 click 5 click 4 keyup ctrl");
  ASSERT_TRUE(PageSawKey());
  EXPECT_EQ(FForm->WebBrowser->GetZoomFactor(), 1.0f);
}

TEST_F(BrowserAreaTest, RightClickOpensNoMenu) {
  EXPECT_FALSE(FForm->WebBrowser->IsContextMenuEnabled());
  const int windows = VisibleWindows();
  XDoTool("click 3");
  ASSERT_TRUE(PageSaw(" menu "));
  ASSERT_TRUE(PageSawKey());
  EXPECT_EQ(VisibleWindows(), windows); // a menu is a window of its own
  EXPECT_TRUE(OnSecondPage()) << FForm->WebBrowser->GetCurrentURL();
}

} // namespace
} // namespace ostrel::test
