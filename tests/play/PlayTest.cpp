#include "tests/play/PlayTest.h"

#include "app/Main.h"
#include "app/Program.h"
#include "play/wx/Progress.h"

#include <gtk/gtk.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

namespace ostrel::test {

void PlayTest::SetUp() {
  GuiTest::SetUp();
  FPartner.Put("installed_flash.php", "ok");
}

void PlayTest::TearDown() {
  GuiTest::TearDown();
  FForm = nullptr;
}

void PlayTest::Publish(const std::string& catalog) {
  FContent.Put("_flashers_/info.txt", catalog);
  FContent.Put("_flashers_/ad.html", "<html><body>advertisement</body></html>");
  // Every thumbnail name the tests' catalogs derive.
  for (const char* name : {"rb.jpg", "snake.jpg", "puzzle.jpg", "bad.jpg", "form.jpg", "game.jpg", "full.jpg"})
    FContent.Put(std::string("_flashers_/") + name, Jpeg(110, 90, *wxBLUE));
}

TMainForm* PlayTest::StartGame(const std::string& partnerHost) {
  CreateWindowSet({FContent.HostAndPort(), partnerHost.empty() ? FPartner.HostAndPort() : partnerHost, {}});
  // A real tick between two steps of a test would put its count off by one
  // on a busy machine.
  FRealTickSink.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ++FRealTicks; });
  CreatePopupWindows();
  ProgressForm->Timer.SetOwner(&FRealTickSink, ProgressForm->Timer.GetId());
  ShowMainWindow();
  FForm = MainForm;
  EXPECT_TRUE(RunUntil([&] { return FForm->IsShownOnScreen() && FForm->IsActive() && FForm->IsMaximized(); }, 10000))
      << "the main window never came up active";
  return FForm;
}

void PlayTest::Click(wxWindow* window, wxPoint point) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->ClientToScreen(point));
  wxYield();
  sim.MouseClick();
  wxYield();
}

void PlayTest::DoubleClick(wxWindow* window, wxPoint point) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->ClientToScreen(point));
  wxYield();
  sim.MouseDblClick();
  wxYield();
}

int PlayTest::BrowserRequests(const TNginx& server, const std::string& request) {
  int n = 0;
  for (const TAccess& a : server.LogNow())
    if (a.Request == request && a.UserAgent.find("AppleWebKit") != std::string::npos) ++n;
  return n;
}

testing::AssertionResult PlayTest::WaitForBrowserRequest(const TNginx& server, const std::string& request, int count) {
  if (RunUntil([&] { return BrowserRequests(server, request) >= count; }, WebTimeoutMs)) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "the browser is at " << (FForm ? FForm->WebBrowser->GetCurrentURL().utf8_string() : "(no window)")
          << (FForm && FForm->WebBrowser->IsBusy() ? ", busy" : "") << "; the server got:";
  for (const TAccess& a : server.LogNow()) failure << "\n  " << a.Request << " (" << a.UserAgent << ")";
  return failure;
}

testing::AssertionResult PlayTest::WaitForLoaded(wxWebView* browser, const std::string& part) {
  bool loaded = false;
  const auto onLoaded = [&](wxWebViewEvent& event) {
    if (event.GetURL().utf8_string().find(part) != std::string::npos) loaded = true;
    event.Skip();
  };
  browser->Bind(wxEVT_WEBVIEW_LOADED, onLoaded);
  // A page loaded before the watch began shows in the view's state, but so,
  // for a moment, does one that WebKit dropped and the program asks for
  // again: only the page's own document tells the two apart. Its script
  // runs a loop of its own, in which the polling must not ask again.
  bool asking = false;
  const auto shown = [&] {
    if (asking || browser->IsBusy() || browser->GetCurrentURL().utf8_string().find(part) == std::string::npos)
      return false;
    asking = true;
    wxString state;
    const wxLogNull quiet; // wx would tell of a script's error in a modal box
    const bool answered = browser->RunScript("document.readyState + ' ' + location.href", &state);
    asking = false;
    return answered && state.utf8_string().rfind("complete ", 0) == 0 && state.utf8_string().find(part) != std::string::npos;
  };
  const bool done = RunUntil([&] { return loaded || shown(); }, WebTimeoutMs);
  browser->Unbind(wxEVT_WEBVIEW_LOADED, onLoaded);
  if (done) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the browser is at " << browser->GetCurrentURL().utf8_string()
                                     << (browser->IsBusy() ? ", busy" : "");
}

int PlayTest::StackPosition(wxTopLevelWindow* window) {
  GdkWindow* wanted = gtk_widget_get_window(window->GetHandle());
  GList* stack = gdk_screen_get_window_stack(gdk_screen_get_default());
  int at = -1, i = 0;
  for (GList* l = stack; l; l = l->next, ++i) {
    if (l->data == wanted) at = i;
    g_object_unref(l->data);
  }
  g_list_free(stack);
  return at;
}

void PlayTest::TickPause(int times) {
  for (int i = 0; i < times; ++i) {
    // As the timer sends it: an error of the tick reaches the error box.
    wxTimerEvent tick(ProgressForm->Timer);
    ProgressForm->GetEventHandler()->SafelyProcessEvent(tick);
  }
}

} // namespace ostrel::test
