// The page in the browser area gets the keyboard; new windows go to the
// user's default browser, or nowhere.
#include "tests/play/PlayTest.h"

#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "play/wx/BrowserHost.h"
#include "play/wx/Progress.h"
#include "tests/support/ScriptedServer.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <iostream>
#include <sstream>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

std::string PageScript(wxWebView* browser, const std::string& js) {
  wxString result;
  const wxLogNull quiet; // a script's error would come in a modal box that no one closes
  browser->RunScript(js, &result);
  return result.utf8_string();
}

// What a page needs for ClickIntoPage: it notes where its last click was.
const char* const NoteClicks = "<script>window.lastClick = '';"
                               "document.addEventListener('click', e => window.lastClick = e.clientX + ',' + e.clientY, true);"
                               "</script>";

// Clicks an empty part of a freshly loaded page until the page has taken a
// click: one that came before the page could take it is given again. Each
// try goes to a point of its own, and the wait is for the newest, so when
// this returns every earlier try, however late, has been handled too, and
// the clicks that follow are counted once.
bool ClickIntoPage(wxWebView* browser, wxPoint empty) {
  wxUIActionSimulator sim;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const wxPoint at(empty.x + attempt, empty.y);
    sim.MouseMove(browser->ClientToScreen(at));
    wxYield();
    sim.MouseClick();
    wxYield();
    const std::string where = std::to_string(at.x) + "," + std::to_string(at.y);
    // The last try waits as long as a busy machine needs.
    if (RunUntil([&] { return PageScript(browser, "window.lastClick") == where; }, attempt < 4 ? 3000 : WebTimeoutMs))
      return true;
  }
  return false;
}

class BrowserHostTest : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    Publish("Form - form.html\r\n");
    OpenDefaultBrowserFunction() = [this](const std::string& address) { FOpened.push_back(address); };
  }
  void TearDown() override {
    OpenDefaultBrowserFunction() = nullptr;
    PlayTest::TearDown();
  }

  // Loads a page of ours into the browser area and waits for it.
  // "WEB" in the page stands for an address of the content server, "NOTE"
  // for NoteClicks.
  void Load(const std::string& path, std::string html) {
    for (size_t at; (at = html.find("WEB")) != std::string::npos;) html.replace(at, 3, Web());
    if (const size_t at = html.find("NOTE"); at != std::string::npos) html.replace(at, 4, NoteClicks);
    FContent.Put("_flashers_/" + path, html);
    LoadPage(*FForm->WebBrowser, FContent.Address("/_flashers_/" + path));
    ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, path));
  }
  std::string Script(const std::string& js) { return PageScript(FForm->WebBrowser, js); }
  // The page's own idea of what it got: focus and key log.
  bool WaitForScript(const std::string& js, const std::string& value) {
    return RunUntil([&] { return Script(js) == value; }, WebTimeoutMs);
  }

  // Clicks `point` of the page until `js` gives `value`: a click that came
  // before the freshly loaded page could take it is given again.
  bool ClickUntil(wxPoint point, const std::string& js, const std::string& value) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (Script(js) == value) return true;
      Click(FForm->WebBrowser, point);
      if (RunUntil([&] { return Script(js) == value; }, 3000)) return true;
    }
    return false;
  }

  std::string Web() const { return FContent.Address("/_flashers_/elsewhere.html"); }

  std::vector<std::string> FOpened;
};

const char* const FormPage = R"(<html><body style="margin:0">
<form action="submitted.html" method="get">
<input id="a" name="a" style="position:absolute;left:10px;top:10px;width:200px;height:24px">
<input id="b" name="b" style="position:absolute;left:10px;top:50px;width:200px;height:24px">
<input type="submit" value="Go" style="position:absolute;left:10px;top:90px">
</form>
<script>window.keys = []; document.addEventListener('keydown', e => window.keys.push(e.key));</script>
</body></html>)";

TEST_F(BrowserHostTest, ThePageGetsTypingTabEnterArrowsAndSpace) {
  StartGame();
  Load("form.html", FormPage);
  int chars = 0;
  FForm->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
    ++chars; // the program's own keyboard handling
    event.Skip();
  });

  wxUIActionSimulator sim;
  ASSERT_TRUE(ClickUntil(wxPoint(60, 22), "document.activeElement.id", "a"));
  sim.Text("abc");
  sim.Char(WXK_TAB);
  ASSERT_TRUE(WaitForScript("document.activeElement.id", "b")) << "Tab did not move to the next field";
  sim.Text("xy z");
  for (int key : {WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_DOWN}) sim.Char(key);
  ASSERT_TRUE(WaitForScript("window.keys.slice(-4).join()", "ArrowLeft,ArrowRight,ArrowUp,ArrowDown"));
  EXPECT_EQ(Script("document.getElementById('a').value + '|' + document.getElementById('b').value"), "abc|xy z");
  // A key the page leaves alone comes back from the browser: it still is no key of ours.
  sim.Char(WXK_F2);
  ASSERT_TRUE(WaitForScript("window.keys[window.keys.length - 1]", "F2"));
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(chars, 0) << "keys for the page reached the main window's own handling";

  sim.Char(WXK_RETURN);
  EXPECT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/submitted.html?a=abc&b=xy+z HTTP/1.1"))
      << "Enter did not submit the form";

  // Elsewhere the program's keyboard handling is as it was.
  FForm->ListBox->SetFocus();
  sim.Char(WXK_F2);
  EXPECT_TRUE(RunUntil([&] { return chars > 0; }, 5000));
}

TEST_F(BrowserHostTest, AGameStartedByThePauseTakesKeysWithoutAClick) {
  // The road of a player: a double click, the pause, the game, then typing at once.
  FContent.Put("_flashers_/form.html", R"(<html><body><input id="a" autofocus>
<script>window.keys = []; document.addEventListener('keydown', e => window.keys.push(e.key));</script></body></html>)");
  StartGame();
  DoubleClick(FForm->ListBox, wxPoint(60, 10));
  ASSERT_TRUE(RunUntil([] { return ProgressForm->IsShown() && ProgressForm->IsActive(); }, 10000));
  TickPause(30);
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "form.html"));
  ASSERT_TRUE(RunUntil([&] { return FForm->IsActive() && !ProgressForm->IsShown(); }, 10000));
  ASSERT_TRUE(WaitForScript("document.activeElement.id", "a"));
  wxUIActionSimulator sim;
  sim.Text("abc");
  sim.Char(WXK_RIGHT);
  EXPECT_TRUE(WaitForScript("document.getElementById('a').value", "abc")) << "the keys did not reach the game";
  EXPECT_TRUE(WaitForScript("window.keys[window.keys.length - 1]", "ArrowRight"));
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(BrowserHostTest, NewWindowsOpenWebAddressesInTheDefaultBrowserOnly) {
  StartGame();
  const std::string web = Web();
  // Each element counts its clicks, so the test knows the page had each one.
  Load("links.html", R"html(<html><body style="margin:0">
<style>a, button { position: absolute; left: 10px; display: block; width: 120px; height: 30px; font-size: 20px }</style>
<a href="WEB" target="_blank" style="top:10px">blank</a>
<button onclick="window.open('WEB?opened')" style="top:50px">open</button>
<a href="mailto:someone@example.com" target="_blank" style="top:90px">mail</a>
<a href="file:///etc/hostname" target="_blank" style="top:130px">file</a>
<button onclick="window.open('ftp://example.com/')" style="top:170px">ftp</button>
<button onclick="window.open('WEB?last')" style="top:210px">last</button>
<script>window.clicks = 0; document.addEventListener('click', () => ++window.clicks, true);</script>
NOTE</body></html>)html");
  const wxString page = FForm->WebBrowser->GetCurrentURL();
  const size_t windows = wxTopLevelWindows.GetCount();
  // A click on the page's empty part first: the page has the focus, and
  // the clicks that follow are the user's, each given once (a second click
  // on a link would open it twice).
  ASSERT_TRUE(ClickIntoPage(FForm->WebBrowser, wxPoint(400, 400)));
  ASSERT_EQ(Script("String(document.hasFocus())"), "true");
  int clicks = std::stoi(Script("String(window.clicks)"));
  const auto click = [&](int left, int top) {
    Click(FForm->WebBrowser, wxPoint(left, top));
    ASSERT_TRUE(WaitForScript("String(window.clicks)", std::to_string(++clicks))) << "the click at " << top << " missed";
  };

  click(40, 25);
  ASSERT_TRUE(RunUntil([&] { return FOpened.size() >= 1; }, WebTimeoutMs)) << "the target=_blank link reached nothing";
  click(40, 65);
  ASSERT_TRUE(RunUntil([&] { return FOpened.size() >= 2; }, WebTimeoutMs)) << "window.open reached nothing";
  // Other schemes reach nothing: the last web address comes right after them.
  for (int top : {90, 130, 170, 210}) click(40, top + 15);
  ASSERT_TRUE(RunUntil([&] { return FOpened.size() >= 3; }, WebTimeoutMs));
  EXPECT_EQ(FOpened, (std::vector<std::string>{web, web + "?opened", web + "?last"}));
  // No window of ours loaded it, and the browser area kept its page.
  for (const TAccess& a : FContent.LogNow()) EXPECT_EQ(a.Request.find("elsewhere"), std::string::npos) << a.Request;
  EXPECT_EQ(FForm->WebBrowser->GetCurrentURL(), page);
  EXPECT_EQ(wxTopLevelWindows.GetCount(), windows) << "a window of ours opened";
}

// Ends this process's WebKit web processes as a crash would; how many there were.
int KillWebProcesses() {
  int killed = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    for (int pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.starts_with("WebKitWebProces") && kill(pid, SIGKILL) == 0) ++killed;
    }
  }
  return killed;
}

// WebKit can end the web process under a page that is on its way (its
// network process does so on a busy machine, and nothing is reported):
// the page is asked for again.
TEST_F(BrowserHostTest, APageWhoseWebProcessEndsDuringItsLoadIsAskedForAgain) {
  StartGame();
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "ad.html"));
  std::atomic<int> asked{0};
  TRawServer server([&](int fd, int) {
    std::string request;
    if (TRawServer::NextTarget(fd, request).empty()) return;
    if (++asked > 1) return TRawServer::Send(fd, Ok("<html><body>the page</body></html>"));
    while (!TRawServer::NextTarget(fd, request).empty()) {
    } // the first one gets no answer
  });
  LoadPage(*FForm->WebBrowser, server.Address("/page.html"));
  ASSERT_TRUE(RunUntil([&] { return asked == 1; }, WebTimeoutMs)) << "the browser never asked for the page";
  ASSERT_GT(KillWebProcesses(), 0);
  EXPECT_TRUE(WaitForLoaded(FForm->WebBrowser, "page.html"));
  EXPECT_EQ(PageScript(FForm->WebBrowser, "document.body.innerText"), "the page");
  EXPECT_EQ(asked, 2);
}

// The real opening function where nothing opens web addresses: what
// wxLaunchDefaultBrowser tries on GTK is GIO's default handler for the
// scheme (the desktop files and mimeapps.list of the XDG folders), then
// xdg-open on the PATH, then a GNOME or KDE desktop's own tool. The ctest
// entry ".no_desktop_handlers" runs with empty XDG folders, which GLib reads
// once per process; the PATH and the desktop are emptied here.
class NoDefaultBrowserTest : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    Publish("Form - form.html\r\n");
    if (GAppInfo* handler = g_app_info_get_default_for_uri_scheme("http")) {
      const std::string name = g_app_info_get_name(handler);
      g_object_unref(handler);
      GTEST_SKIP() << name << " opens web addresses here; the .no_desktop_handlers entry runs this without";
    }
    FPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", FEmpty.Path().c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("KDE_FULL_SESSION");
    ::unsetenv("GNOME_DESKTOP_SESSION_ID");
    FOldErr = std::cerr.rdbuf(FErr.rdbuf());
    // A dialog would run a nested loop: noted and closed, so the test goes on.
    FWatch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CloseDialogs(); });
    FWatch.Start(20);
  }
  void TearDown() override {
    FWatch.Stop();
    if (FOldErr) std::cerr.rdbuf(FOldErr);
    if (!FPath.empty()) ::setenv("PATH", FPath.c_str(), 1);
    PlayTest::TearDown();
  }

  void CloseDialogs() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      GtkWindow* window = GTK_WINDOW(l->data);
      if (!gtk_widget_get_visible(GTK_WIDGET(window)) || !gtk_window_get_modal(window)) continue;
      FDialogs.push_back(gtk_window_get_title(window) ? gtk_window_get_title(window) : "(untitled)");
      if (GTK_IS_DIALOG(window)) gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CLOSE);
    }
    g_list_free(windows);
    for (wxWindow* window : wxTopLevelWindows)
      if (auto* dialog = wxDynamicCast(window, wxDialog); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }

  TTempDir FEmpty;
  std::string FPath;
  std::ostringstream FErr;
  std::streambuf* FOldErr = nullptr;
  wxTimer FWatch;
  std::vector<std::string> FDialogs;
};

TEST_F(NoDefaultBrowserTest, ANewWindowIsOneLogLineAndNoDialog) {
  StartGame();
  const std::string web = FContent.Address("/_flashers_/elsewhere.html");
  FContent.Put("_flashers_/links.html", "<html><body style=\"margin:0\"><a href=\"" + web +
                                            "\" target=\"_blank\" style=\"display:block;width:300px;height:200px\">blank</a>"
                                            "<script>window.clicks = 0; document.addEventListener('click', () => ++window.clicks, true);</script>" +
                                            NoteClicks + "</body></html>");
  LoadPage(*FForm->WebBrowser, FContent.Address("/_flashers_/links.html"));
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "links.html"));
  const std::string line = "OstrelGamePlayer: Failed to open URL \"" + web + "\" in the default browser.\n";
  // The link is clicked once, after the page has taken a click: a second
  // one would be a second line. What came before, such as the line of a
  // load WebKit dropped and the program asked for again, is the page's load.
  ASSERT_TRUE(ClickIntoPage(FForm->WebBrowser, wxPoint(400, 300)));
  FErr.str("");
  Click(FForm->WebBrowser, wxPoint(100, 100));
  EXPECT_TRUE(RunUntil([&] { return !FErr.str().empty(); }, WebTimeoutMs));
  EXPECT_EQ(FErr.str(), line);
  // What wx would show comes out at the next idle time; here at once.
  wxLog::FlushActive();
  RunPendingEvents();
  EXPECT_TRUE(FDialogs.empty()) << "a dialog came up: " << FDialogs.front();
  EXPECT_EQ(FErr.str(), line);
  EXPECT_NE(FForm->WebBrowser->GetCurrentURL().Find("links.html"), wxNOT_FOUND);
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

} // namespace
} // namespace ostrel::test
