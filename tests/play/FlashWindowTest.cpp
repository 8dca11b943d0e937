// Flash games in the real browser: Ruffle plays the catalog's swf from the
// program's own scheme. Run once in a UTF-8 locale and once under LANG=C.
#include "tests/app/GuiTest.h"

#include "app/Controls.h"
#include "app/Main.h"
#include "play/wx/BrowserHost.h"
#include "browse/wx/GameList.h"
#include "play/Flash.h"
#include "play/wx/FlashHandler.h"
#include "tests/support/Desktop.h"
#include "tests/play/DribbleServer.h"
#include "tests/support/Nginx.h"

#include <filesystem>
#include <fstream>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sstream>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

std::string DemoSwf() {
  std::ifstream in(OSTREL_DEMO_SWF, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class FlashTest : public GuiTest {
protected:
  explicit FlashTest(const std::string& serverConfig = "") : FServer(serverConfig) {}

  void Publish(bool withSwf) {
    FServer.Put("_flashers_/info.txt", "Star Catcher - starcatcher.swf 480 360\r\n");
    FServer.Put("_flashers_/starcatcher.jpg", Jpeg(110, 90, *wxBLUE));
    FServer.Put("installed_flash.php", "ok");
    FServer.Put("_flashers_/ad.html", "<html><body>advertisement</body></html>");
    if (withSwf) FServer.Put("_flashers_/starcatcher.swf", DemoSwf());
  }

  // The player's window shown and active. A window manager that comes after
  // the window would take its focus, and a page that is not on the screen
  // draws no frames.
  TMainForm* StartActivePlayer() {
    const bool managed = RunUntil(
        [] { return std::string(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default())) != "unknown"; },
        10000);
    TMainForm* form = StartPlayer(FServer.HostAndPort());
    EXPECT_TRUE(FErrors.empty()) << FErrors.front();
    if (!managed || !RunUntil([&] { return form->IsActive(); }, 10000)) {
      ADD_FAILURE() << "no window manager, or the player's window never became active";
      return nullptr;
    }
    return form;
  }

  // The game start at the end of the pause, for the first row: the partner
  // notice, the layout at the page size, the address, the keyboard focus.
  void StartFirstGame(TMainForm* form) {
    form->ListBox->SetSelection(0);
    form->Start();
  }

  // The result of a function body run in the page.
  std::string Script(TMainForm* form, const std::string& body) {
    wxString result;
    // wx would tell of a script's error in a modal box, which no one closes.
    const wxLogNull quiet;
    if (!form->WebBrowser->RunScript(wxString::FromUTF8("(function () {" + body + "})()"), &result)) return "(failed)";
    return result.utf8_string();
  }

  // RunScript runs an event loop of its own, in which the polling timer
  // must not ask again.
  bool WaitForScript(TMainForm* form, const std::string& body, const std::function<bool(const std::string&)>& done,
                     int timeoutMs) {
    bool asking = false;
    return RunUntil(
        [&] {
          if (asking) return false;
          asking = true;
          const bool reached = done(Script(form, body));
          asking = false;
          return reached;
        },
        timeoutMs);
  }

  // The colour on the screen at (x, y) of the browser's page.
  wxColour PageColour(TMainForm* form, int x, int y) {
    const wxPoint at = form->WebBrowser->ClientToScreen(wxPoint(x, y));
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, 1, 1);
    if (!pixel) return wxColour();
    const guchar* p = gdk_pixbuf_get_pixels(pixel);
    const wxColour colour(p[0], p[1], p[2]);
    g_object_unref(pixel);
    return colour;
  }

  static bool Near(const wxColour& a, unsigned rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::abs(a.Red() - r) <= 12 && std::abs(a.Green() - g) <= 12 && std::abs(a.Blue() - b) <= 12;
  }

  int Requests(const std::string& request) {
    int n = 0;
    for (const TAccess& a : FServer.Log())
      if (a.Request == request) ++n;
    return n;
  }

  TNginx FServer;
};

// Colours of the demo game's first frame (scripts/make-demo-swf).
constexpr unsigned Background = 0x1B2A5E, StartArrow = 0x58D26A, Basket = 0xFFC83D;

TEST_F(FlashTest, StartPlaysTheSwfAndTheGameGetsTheKeys) {
  Publish(true);
  TMainForm* form = StartActivePlayer();
  ASSERT_TRUE(form);
  StartFirstGame(form);

  ASSERT_TRUE(WaitForScript(
      form, "return typeof window.ostrelFirstFrame", [](const std::string& r) { return r == "number"; }, WebTimeoutMs))
      << "no first frame; the page shows " << Script(form, "return document.body.innerText");
  EXPECT_EQ(Script(form, "var m = document.getElementById('player').ruffle().metadata;"
                         "return [m.width, m.height, m.frameRate].join(' ')"),
            "480 360 30");
  EXPECT_EQ(Script(form, "try { Intl.getCanonicalLocales(navigator.languages); return 'valid'; }"
                         "catch (e) { return navigator.languages.join(); }"),
            "valid");
  EXPECT_TRUE(RunUntil([&] { return Near(PageColour(form, 240, 180), StartArrow); }, 10000))
      << PageColour(form, 240, 180).GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_TRUE(Near(PageColour(form, 20, 180), Background)) << PageColour(form, 20, 180).GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_TRUE(Near(PageColour(form, 240, 330), Basket)) << PageColour(form, 240, 330).GetAsString(wxC2S_HTML_SYNTAX);
  EXPECT_EQ(Requests("GET /_flashers_/starcatcher.swf HTTP/1.1"), 1);

  // Ruffle's core compiles while it streams in only when its answer says wasm.
  std::string core;
  for (const auto& file : std::filesystem::directory_iterator(FindRuffleFolder(
           std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path())))
    if (file.path().extension() == ".wasm") core = file.path().filename().string();
  ASSERT_FALSE(core.empty()) << "no Ruffle core";
  Script(form, "fetch('/ruffle/" + core + "').then(function (r) { window.ostrelWasmType = r.headers.get('Content-Type'); },"
               "function (e) { window.ostrelWasmType = String(e); }); return ''");
  EXPECT_TRUE(WaitForScript(
      form, "return String(window.ostrelWasmType)", [](const std::string& r) { return r != "undefined"; },
      WebTimeoutMs));
  EXPECT_EQ(Script(form, "return String(window.ostrelWasmType)"), "application/wasm");

  // No click: Space starts a round (the arrow goes), Right moves the basket.
  // Ruffle drops a key that comes while it is busy ("Unable to borrow Ruffle
  // instance"), which a loaded machine can make happen: a key not taken is
  // pressed again, a few times. Both keys do nothing more when repeated.
  const auto pressUntil = [&](const std::function<void()>& press, const std::function<bool()>& reached) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      press();
      if (RunUntil(reached, 3000)) return true;
    }
    return false;
  };
  wxUIActionSimulator keys;
  EXPECT_TRUE(pressUntil([&] { keys.Char(WXK_SPACE); },
                         [&] { return Near(PageColour(form, 240, 180), Background); }))
      << "Space did not reach the game; focus on "
      << Script(form, "var p = document.getElementById('player');"
                      "return document.hasFocus() + ' ' + document.activeElement.tagName + ' ' + "
                      "(p.shadowRoot.activeElement || {}).tagName");
  EXPECT_TRUE(pressUntil(
      [&] {
        keys.KeyUp(WXK_RIGHT);
        keys.KeyDown(WXK_RIGHT);
      },
      [&] { return Near(PageColour(form, 330, 330), Basket); }))
      << "Right did not reach the game";
  keys.KeyUp(WXK_RIGHT);
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(FlashTest, AMissingSwfShowsRufflesErrorAndNoErrorBox) {
  Publish(false);
  TMainForm* form = StartActivePlayer();
  ASSERT_TRUE(form);
  StartFirstGame(form);
  const std::string panel = "var p = document.getElementById('player');"
                            "var e = p && p.shadowRoot && p.shadowRoot.querySelector('#panic');"
                            "return e ? e.innerText : ''";
  EXPECT_TRUE(WaitForScript(
      form, panel, [](const std::string& r) { return !r.empty() && r != "(failed)"; }, WebTimeoutMs))
      << "no error panel; the page shows " << Script(form, "return document.body.innerText");
  EXPECT_NE(Script(form, panel).find("Ruffle"), std::string::npos) << Script(form, panel);
  EXPECT_EQ(Requests("GET /_flashers_/starcatcher.swf HTTP/1.1"), 1);
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

// The game file (never with spaces: they cut the entry value) travels from
// the catalog through the page's address and its own request back to the
// content server unchanged.
TEST_F(FlashTest, AGameFileWithSignsReachesTheServerAsItStands) {
  const std::string file = "games/red&blue+1;x.SWF";
  FServer.Put("_flashers_/info.txt", "Star Catcher - " + file + " 480 360\r\n");
  FServer.Put("_flashers_/games/red&blue+1;x.jpg", Jpeg(110, 90, *wxBLUE));
  FServer.Put("installed_flash.php", "ok");
  FServer.Put("_flashers_/ad.html", "<html></html>");
  FServer.Put("_flashers_/" + file, DemoSwf());
  TMainForm* form = StartActivePlayer();
  ASSERT_TRUE(form);
  StartFirstGame(form);
  EXPECT_TRUE(WaitForScript(
      form, "return typeof window.ostrelFirstFrame", [](const std::string& r) { return r == "number"; }, WebTimeoutMs))
      << Script(form, "var p = document.getElementById('player'); return location.href + ' ' + "
                      "JSON.stringify(p && p.ruffle().metadata) + ' ' + (p && p.shadowRoot.innerHTML.length)");
  EXPECT_EQ(Requests("GET /_flashers_/games/red&blue+1;x.SWF HTTP/1.1"), 1);
  EXPECT_TRUE(FErrors.empty());
}

// A content server whose swf comes a few bytes at a time, the last piece
// only when the test releases it: a download that is under way for as long
// as the test wants. nginx passes on what the slow server sends as it comes.
struct TSlowSwf {
  TDribbleServer Slow{DemoSwf(), 64, std::chrono::milliseconds(20), true};
};

class SlowFlashTest : private TSlowSwf, public FlashTest {
protected:
  SlowFlashTest()
      : FlashTest("location = /_flashers_/starcatcher.swf { proxy_pass http://" + Slow.HostAndPort() +
                  "; proxy_buffering off; }\n") {}

  // The download has begun: the slow server has the request.
  bool WaitForDownload(int timeoutMs) {
    return RunUntil([&] { return !Slow.WaitForRequest(0).empty(); }, timeoutMs);
  }

  using TSlowSwf::Slow;
};

TEST_F(SlowFlashTest, TheWindowWorksOnWhileTheSwfComes) {
  Publish(false);
  TMainForm* form = StartActivePlayer();
  ASSERT_TRUE(form);
  StartFirstGame(form);
  ASSERT_TRUE(WaitForDownload(WebTimeoutMs)) << "the page never asked for its swf";

  // Timers, paints and input are all served while the swf is on its way.
  int ticks = 0, paints = 0, presses = 0;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
  timer.Start(20);
  form->ListBox->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  form->ListBox->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
    ++presses;
    event.Skip();
  });
  form->ListBox->Refresh();
  wxUIActionSimulator mouse;
  mouse.MouseMove(form->ListBox->ClientToScreen(wxPoint(60, 10)));
  mouse.MouseClick();
  EXPECT_TRUE(RunUntil([&] { return ticks >= 10 && paints >= 1 && presses >= 1; }, 20000))
      << ticks << " ticks, " << paints << " paints, " << presses << " presses";
  EXPECT_FALSE(Slow.Finished());
  EXPECT_FALSE(Slow.WaitForClientGone(0)) << "the download was given up";

  // The rest of the file, and the game plays.
  Slow.Release();
  EXPECT_TRUE(WaitForScript(
      form, "return typeof window.ostrelFirstFrame", [](const std::string& r) { return r == "number"; }, WebTimeoutMs))
      << "no first frame; the page shows " << Script(form, "return document.body.innerText");
  EXPECT_TRUE(Slow.Finished());
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(SlowFlashTest, ANewPageEndsTheDownloadTheOldOneWaitedFor) {
  Publish(false);
  TMainForm* form = StartActivePlayer();
  ASSERT_TRUE(form);
  StartFirstGame(form);
  ASSERT_TRUE(WaitForDownload(WebTimeoutMs)) << "the page never asked for its swf";
  // A double click's advertisement, say.
  LoadPage(*form->WebBrowser, FServer.Address("/_flashers_/ad.html"));
  EXPECT_TRUE(RunUntil([&] { return Slow.WaitForClientGone(0); }, 10000)) << "the download went on for no page";
  EXPECT_FALSE(Slow.Finished());
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

// The swf never comes whole here, so the movie never begins, and what the
// test sees does not hang on Ruffle starting again on the page loaded anew.
TEST_F(SlowFlashTest, ACoreThatTrapsBeforeTheMovieBeginsLoadsThePageAgainOnce) {
  Publish(false);
  TMainForm* form = StartActivePlayer();
  ASSERT_TRUE(form);
  StartFirstGame(form);
  ASSERT_TRUE(WaitForDownload(WebTimeoutMs)) << "the page never asked for its swf";
  int pageLoads = 0;
  EventWatcher() = [&](wxEvent& event) {
    if (event.GetEventType() == wxEVT_WEBVIEW_NAVIGATING &&
        static_cast<wxWebViewEvent&>(event).GetURL().StartsWith("ostrel://flash/play.html"))
      ++pageLoads;
  };
  // What Ruffle's core throws when it traps, as the page meets it: uncaught,
  // with a mark that shows when the throw is behind it.
  const std::string trap = "window.ostrelMark = 'before';"
                           "setTimeout(function () { throw new WebAssembly.RuntimeError('Out of bounds memory access'); }, 0);"
                           "setTimeout(function () { window.ostrelMark = 'after'; }, 100); return ''";
  const auto mark = [&] { return Script(form, "return String(window.ostrelMark)"); };
  Script(form, trap);
  EXPECT_TRUE(RunUntil([&] { return pageLoads == 1 && mark() == "undefined"; }, WebTimeoutMs))
      << "the page was not loaded again: " << pageLoads << " loads, mark " << mark();

  // A second trap is left to Ruffle.
  ASSERT_TRUE(WaitForScript(
      form, "return String(history.state && history.state.ostrelLoadedAgain)",
      [](const std::string& r) { return r == "true"; }, WebTimeoutMs));
  Script(form, trap);
  EXPECT_TRUE(RunUntil([&] { return mark() != "before"; }, WebTimeoutMs));
  RunPendingEvents();
  EXPECT_EQ(mark(), "after") << "the page was loaded a second time";
  EXPECT_EQ(pageLoads, 1);
  EXPECT_FALSE(Slow.Finished());
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(SlowFlashTest, ClosingTheWindowDuringTheDownloadEndsTheProgram) {
  Publish(false);
  // A program of its own, started as its user starts it, whose first game
  // starts at once.
  TProcess player({OSTREL_FLASH_TEST_PLAYER, FServer.HostAndPort()});
  ASSERT_FALSE(Slow.WaitForRequest(WebTimeoutMs).empty()) << "the game never asked for its swf";
  // By now the splash window has gone: this is the main window.
  TDesktop desktop;
  const unsigned long window = desktop.WaitForWindowOf(player.Pid(), 20000);
  ASSERT_NE(window, 0u) << "the program's window was not there";
  desktop.Close(window);
  EXPECT_TRUE(player.WaitForExit(10000)) << "the program went on after its window was closed";
  EXPECT_FALSE(Slow.Finished()) << "the download was not under way any more";
}

} // namespace
} // namespace ostrel::test
