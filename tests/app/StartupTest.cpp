// Start-up of the real main window against nginx, and with no server.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Splash.h"
#include "base/Errors.h"
#include "browse/wx/GameList.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"

#include <filesystem>
#include <wx/timer.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

// Starts the player inside the test process and examines the state start-up leaves behind: list,
// selection, picture strip, splash, browser and captured error boxes. Publish decides how much the
// server offers, from a complete site to one lacking a thumbnail, and one test has no server at
// all. Start-up has ended when StartPlayer returns, so its results can be checked directly,
// whereas the browser's requests and timer events need the event loop to run first.
class StartupTest : public GuiTest {
protected:
  // With a byte-order mark, which the catalog response keeps.
  static constexpr const char* Catalog =
      "\xEF\xBB\xBFSnake - snake.html5 640 480\r\nPong - games/pong.html 640 480\r\nMines - mines.swf\r\n";

  // Thumbnails are published in catalog order, so a count of 2 leaves out mines.jpg and the
  // player's request for it gets a 404.
  void Publish(TNginx& server, int thumbnails) {
    server.Put("_flashers_/info.txt", Catalog);
    const char* names[] = {"snake.jpg", "games/pong.jpg", "mines.jpg"};
    for (int i = 0; i < thumbnails; ++i) server.Put(std::string("_flashers_/") + names[i], Jpeg(110, 90, *wxBLUE));
    server.Put("_flashers_/ad.html", "<html><body>advertisement</body></html>");
  }

  // The player's own client announces itself as Indy, so the user agent tells a page load by the
  // browser from a download by the player. The log is read anew on each call, which lets RunUntil
  // poll this.
  static bool BrowserAsked(const TNginx& server, const std::string& request) {
    for (const TAccess& a : server.LogNow())
      if (a.Request == request && a.UserAgent.find("AppleWebKit") != std::string::npos) return true;
    return false;
  }
};

TEST_F(StartupTest, FillsTheWindowAndTheBrowserLoadsTheAdvertisement) {
  TNginx server;
  Publish(server, 3);
  TMainForm* form = StartPlayer(server.HostAndPort());

  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  ASSERT_EQ(form->ListBox->Count(), 3);
  // The stream checked below still begins with the byte-order mark, but the first game's name must
  // not.
  EXPECT_EQ(form->ListBox->Text(0), "Snake");
  EXPECT_EQ(form->ListBox->Text(1), "Pong");
  EXPECT_EQ(form->FStream, Catalog);
  EXPECT_EQ(form->ListBox->Selected(), 0);
  EXPECT_EQ(form->ScrollBox->StripWidth(), 365);
  EXPECT_EQ(form->FInfo.Line(2), "Mines=mines.swf");
  EXPECT_EQ(form->FTempPath, FHome / ".cache/OstrelGamePlayer/");
  EXPECT_EQ(form->FItem, 2147483647);
  EXPECT_TRUE(form->FIcon.IsOk());
  // The picture came from games/pong.jpg; the cache keeps the file name without its directory.
  EXPECT_TRUE(std::filesystem::exists(form->FTempPath + "pong.jpg"));
  ASSERT_NE(SplashForm, nullptr);
  EXPECT_TRUE(SplashForm->Painted());
  EXPECT_FALSE(SplashForm->IsShown());
  EXPECT_TRUE(form->IsShown());

  // Opening the page during start-up only begins the load. The request leaves later, while the
  // event loop runs, hence the long limit.
  EXPECT_TRUE(RunUntil([&] { return BrowserAsked(server, "GET /_flashers_/ad.html HTTP/1.1"); }, WebTimeoutMs))
      << "the browser never asked for the advertisement page; it shows "
      << form->WebBrowser->GetCurrentURL() << " and the server saw " << testing::PrintToString(server.Log().size())
      << " requests";
  // One connection carried the catalog and all thumbnails.
  std::set<std::string> connections;
  // The browser opens connections of its own, so only those of the player's client are counted.
  for (const TAccess& a : server.Log())
    if (a.UserAgent.find("Indy") != std::string::npos) connections.insert(a.Connection);
  EXPECT_EQ(connections.size(), 1u);
}

TEST_F(StartupTest, NoServerShowsOneErrorBoxAndAnEmptyWindow) {
  TMainForm* form = StartPlayer("127.0.0.1:" + std::to_string(ClosedPort()));
  ASSERT_EQ(FErrors.size(), 1u);
  // 111 is Linux's error number for a refused connection.
  EXPECT_EQ(FErrors[0], "Socket Error # 111\nConnection refused.");
  EXPECT_EQ(FCaptions[0], "OstrelGamePlayer");
  EXPECT_EQ(form->ListBox->Count(), 0);
  EXPECT_EQ(form->ListBox->Selected(), -1);
  EXPECT_EQ(form->ScrollBox->StripWidth(), 620);
  EXPECT_FALSE(SplashForm->IsShown());
  EXPECT_TRUE(form->IsShown());
  // Opening the page is one synchronous step: it did not happen.
  EXPECT_EQ(form->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
  // A second error box could still be waiting in the event queue, so the count is taken again
  // after the queue has been handled.
  RunPendingEvents();
  EXPECT_EQ(FErrors.size(), 1u);
}

TEST_F(StartupTest, AFailedThumbnailStopsBeforeSelectionAndAdvertisement) {
  TNginx server;
  Publish(server, 2);
  TMainForm* form = StartPlayer(server.HostAndPort());
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "HTTP/1.1 404 Not Found.");
  EXPECT_EQ(form->ListBox->Count(), 3);
  EXPECT_EQ(form->ListBox->Selected(), -1);
  // The strip is as wide as after a complete start-up, although the third picture never came.
  EXPECT_EQ(form->ScrollBox->StripWidth(), 365);
  EXPECT_FALSE(SplashForm->IsShown());
  EXPECT_EQ(form->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
  RunPendingEvents();
  EXPECT_EQ(FErrors.size(), 1u);
}

// From the first moment until the page is asked for, then only the main window.
TEST_F(StartupTest, TheSplashStaysUntilTheAdvertisementIsOpened) {
  TNginx server;
  Publish(server, 3);
  std::vector<std::string> splash; // each showing and hiding, with how far start-up was then
  // Installed before the player starts, because the splash's first showing happens inside
  // StartPlayer.
  EventWatcher() = [&](wxEvent& event) {
    if (event.GetEventType() != wxEVT_SHOW || !SplashForm || event.GetEventObject() != SplashForm) return;
    // It shows before the main window has its controls; MainForm is set once they exist.
    const bool built = MainForm != nullptr;
    const bool page = built && MainForm->WebBrowser->GetCurrentURL().Find("ad.html") != wxNOT_FOUND;
    splash.push_back(std::string(static_cast<wxShowEvent&>(event).IsShown() ? "shown" : "hidden") + ", rows " +
                     std::to_string(built ? MainForm->ListBox->Count() : 0) + (page ? ", page opened" : ""));
  };
  StartPlayer(server.HostAndPort());
  // The exact list also rules out any further showing or hiding, and its second entry proves that
  // the page was opened before the splash went away.
  EXPECT_EQ(splash, (std::vector<std::string>{"shown, rows 0", "hidden, rows 3, page opened"}));
  EXPECT_TRUE(SplashForm->Painted());
}

// An error that leaves a handler of the running program: the error box,
// and the program goes on handling events.
TEST_F(StartupTest, AnErrorInAHandlerShowsTheErrorBoxAndTheProgramGoesOn) {
  TNginx server;
  Publish(server, 3);
  TMainForm* form = StartPlayer(server.HostAndPort());
  ASSERT_TRUE(FErrors.empty());
  wxTimer timer(form);
  int ticks = 0;
  // Only the first tick throws. The two after it can arrive only if the event loop survived the
  // exception.
  form->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (++ticks == 1) throw EOstrelError("Cannot open file \"x\". No such file or directory");
  }, timer.GetId());
  timer.Start(1);
  EXPECT_TRUE(RunUntil([&] { return ticks >= 3; }, 10000));
  // Stopped before the queue is emptied, so that no new ticks join it.
  timer.Stop();
  RunPendingEvents();
  // The box shows the exception's text with a full stop added.
  EXPECT_EQ(FErrors, std::vector<std::string>{"Cannot open file \"x\". No such file or directory."});
  EXPECT_EQ(FCaptions, std::vector<std::string>{"OstrelGamePlayer"});
  EXPECT_TRUE(form->IsShown());
}

} // namespace
} // namespace ostrel::test
