// The road of a game start: a real double click, the pause window, 30 ticks,
// the partner notice, then the browser's own request for the game page.
#include "tests/play/PlayTest.h"

#include "app/Controls.h"
#include "app/Main.h"
#include "play/wx/BrowserHost.h"
#include "browse/wx/GameList.h"
#include "play/wx/Progress.h"
#include "tests/support/ScriptedServer.h"

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <algorithm>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

class PauseTest : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    Publish("Red & Blue - rb.html 640 480\r\nPuzzle World - puzzle.html5\r\nBad - bad.swf  800 600\r\n");
  }

  wxPoint Row(int row) const { return wxPoint(60, row * 20 + 10); }
  bool WaitForPause() {
    return RunUntil([] { return ProgressForm->IsShown() && ProgressForm->IsActive() && ProgressForm->FCount.Count() == 30; }, 10000);
  }
  static std::string Shown() { return ProgressForm->TimeLabel->GetLabel().utf8_string(); }
  // Every address the browser takes from now on: a LoadURL makes its
  // address the view's at once, before any load (wx reports no navigation
  // for its own LoadURL). Passing ones ("", about:blank) come too.
  void RecordAddresses() {
    g_signal_connect(FForm->WebBrowser->GetNativeBackend(), "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
      const gchar* uri = webkit_web_view_get_uri(view);
      static_cast<std::vector<std::string>*>(data)->push_back(uri ? uri : "");
    }), &FAddresses);
  }
  // After a failed start: a page of ours, then no game among the addresses.
  void ExpectNoGameOpened(const std::string& game) {
    const std::string after = FContent.Address("/_flashers_/ad.html?after");
    LoadPage(*FForm->WebBrowser, after);
    ASSERT_TRUE(RunUntil([&] { return std::find(FAddresses.begin(), FAddresses.end(), after) != FAddresses.end(); }, 10000));
    for (const std::string& address : FAddresses) EXPECT_EQ(address.find(game), std::string::npos) << address;
  }
  std::vector<std::string> FAddresses;
  int PartnerNotices(const std::string& query) const {
    int n = 0;
    for (const TAccess& a : FPartner.LogNow())
      if (a.Request == "GET /installed_flash.php?pr=" + query + " HTTP/1.1") ++n;
    return n;
  }
};

TEST_F(PauseTest, DoubleClickShowsThePauseAboveTheStripAndThirtyTicksStartTheGame) {
  StartGame();
  ASSERT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/ad.html HTTP/1.1"));
  ASSERT_TRUE(ProgressForm->Timer.IsRunning());
  EXPECT_EQ(ProgressForm->Timer.GetInterval(), 1000);
  EXPECT_FALSE(ProgressForm->IsShown());

  DoubleClick(FForm->ListBox, Row(0));
  ASSERT_TRUE(WaitForPause()) << "the pause window did not come up active";
  EXPECT_EQ(Shown(), "30");
  EXPECT_EQ(ProgressForm->ProgressBar->GetValue(), 0);
  EXPECT_EQ(ProgressForm->ProgressBar->GetRange(), 30);
  EXPECT_EQ(ProgressForm->GetClientSize(), wxSize(212, 116));
  EXPECT_EQ(ProgressForm->Label1->GetLabel().utf8_string(), "Рекламная пауза (Advertisement)");
  EXPECT_GT(StackPosition(ProgressForm), StackPosition(FForm)) << "the pause is not above the main window";
  // A condensed bold face with Cyrillic, where the system has one (the test machine does).
  EXPECT_NE(ProgressForm->Label1->GetFont().GetFaceName().Find("Narrow"), wxNOT_FOUND) << ProgressForm->Label1->GetFont().GetFaceName();
  EXPECT_EQ(ProgressForm->Label1->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  // Centred over the main window, its top 10 pixels above the strip.
  const wxRect main = FForm->GetRect();
  const wxPoint at(main.x + (main.width - 212) / 2, FForm->ClientToScreen(FForm->ScrollBox->GetPosition()).y - 10);
  EXPECT_TRUE(RunUntil([&] { return ProgressForm->GetPosition() == at; }, 5000))
      << "at " << ProgressForm->GetPosition().x << "," << ProgressForm->GetPosition().y << ", not " << at.x << "," << at.y;
  EXPECT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/ad.html HTTP/1.1", 2)) << "the advertisement was not reloaded";
  // The main window stays usable: the pause is no modal window.
  EXPECT_TRUE(FForm->IsEnabled());

  TickPause(1);
  EXPECT_EQ(Shown(), "29");
  EXPECT_EQ(ProgressForm->ProgressBar->GetValue(), 1);
  TickPause(28);
  EXPECT_EQ(Shown(), "1");
  EXPECT_EQ(PartnerNotices("Red%20%26%20Blue"), 0);
  TickPause(1);
  // The notice was answered before the browser was sent to the game, which
  // it asks for only once the event loop runs again.
  EXPECT_EQ(BrowserRequests(FContent, "GET /_flashers_/rb.html HTTP/1.1"), 0);
  FPartner.Log(1);
  EXPECT_EQ(PartnerNotices("Red%20%26%20Blue"), 1);
  EXPECT_FALSE(ProgressForm->IsShown());
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  ASSERT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/rb.html HTTP/1.1"));

  // Laid out as the page size says: 640 x 480, centred in the panel.
  const wxSize panel = FForm->RightPanel->GetClientSize();
  EXPECT_EQ(FForm->WebBrowser->GetRect(), wxRect((panel.x - 640) / 2, (panel.y - 480) / 2, 640, 480));

  // Hidden, the count stays at 0 and nothing starts again; the timer goes on
  // for the next pause.
  TickPause(40);
  EXPECT_EQ(ProgressForm->FCount.Count(), 0);
  EXPECT_EQ(PartnerNotices("Red%20%26%20Blue"), 1);
  const int ticks = FRealTicks;
  EXPECT_TRUE(RunUntil([&] { return FRealTicks > ticks; }, 5000)) << "the pause's timer stopped with the pause";
}

TEST_F(PauseTest, OnlyTheFirstShowingCentresThePause) {
  StartGame();
  DoubleClick(FForm->ListBox, Row(0));
  ASSERT_TRUE(WaitForPause());
  const int stripTop = FForm->ClientToScreen(FForm->ScrollBox->GetPosition()).y;
  const wxRect main = FForm->GetRect();
  ASSERT_TRUE(RunUntil([&] { return ProgressForm->GetPosition() == wxPoint(main.x + (main.width - 212) / 2, stripTop - 10); }, 5000));
  // The player moves it aside; the game starts and the pause hides.
  const wxPoint aside(ProgressForm->GetPosition().x + 150, 40);
  ProgressForm->Move(aside);
  ASSERT_TRUE(RunUntil([&] { return ProgressForm->GetPosition() == aside; }, 5000));
  TickPause(30);
  ASSERT_FALSE(ProgressForm->IsShown());
  ASSERT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/rb.html HTTP/1.1"));

  // The next pause keeps its left edge and comes back above the strip.
  // (Elsewhere than the first: two synthetic double clicks at one spot make
  // no second double click for GTK.) Where the window stands as it shows is
  // where the program put it: openbox puts a window shown again back at its
  // last place whatever the program asked for.
  wxPoint shownAt;
  const auto onShow = [&](wxShowEvent& event) {
    if (event.IsShown()) shownAt = ProgressForm->GetPosition();
    event.Skip();
  };
  ProgressForm->Bind(wxEVT_SHOW, onShow);
  DoubleClick(FForm->ListBox, Row(1));
  ASSERT_TRUE(WaitForPause());
  ProgressForm->Unbind(wxEVT_SHOW, onShow);
  EXPECT_EQ(shownAt, aside) << "centred again at " << shownAt.x << "," << shownAt.y;
  EXPECT_TRUE(RunUntil([&] { return ProgressForm->GetPosition() == wxPoint(aside.x, stripTop - 10); }, 5000))
      << "at " << ProgressForm->GetPosition().x << "," << ProgressForm->GetPosition().y << ", not " << aside.x << ","
      << stripTop - 10;
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(PauseTest, ASecondDoubleClickRestartsAndTheGameSelectedAtZeroStarts) {
  StartGame();
  ASSERT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/ad.html HTTP/1.1"));
  DoubleClick(FForm->ListBox, Row(0));
  ASSERT_TRUE(WaitForPause());
  ASSERT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/ad.html HTTP/1.1", 2));
  TickPause(10);
  EXPECT_EQ(Shown(), "20");

  // Again, on the strip this time: its first press selects the cell, the
  // advertisement reloads and the count is back at 30.
  DoubleClick(FForm->PaintBox, wxPoint(2 * 120 + 60, 60));
  ASSERT_TRUE(WaitForPause()) << "the count is at " << ProgressForm->FCount.Count();
  EXPECT_EQ(FForm->ListBox->Selected(), 2);
  EXPECT_EQ(Shown(), "30");
  EXPECT_EQ(ProgressForm->ProgressBar->GetValue(), 0);
  EXPECT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/ad.html HTTP/1.1", 3));

  // The main window takes input during the pause: another game is chosen.
  Click(FForm->ListBox, Row(1));
  ASSERT_TRUE(RunUntil([&] { return FForm->ListBox->Selected() == 1; }, 5000));
  TickPause(30);
  FPartner.Log(1);
  EXPECT_EQ(PartnerNotices("Red%20%26%20Blue"), 0);
  EXPECT_EQ(PartnerNotices("Puzzle%20World"), 1);
  // The browser encodes the space of the HTML5 entry's folder.
  EXPECT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/Puzzle%20World/index.html HTTP/1.1"));
  // Fewer than three tokens: the browser fills the panel inside its bevel.
  const wxSize panel = FForm->RightPanel->GetClientSize();
  EXPECT_EQ(FForm->WebBrowser->GetRect(), wxRect(1, 1, panel.x - 2, panel.y - 2));
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(PauseTest, AFailedPartnerNoticeHidesThePauseAndKeepsTheAdvertisement) {
  StartGame("127.0.0.1:" + std::to_string(ClosedPort()));
  DoubleClick(FForm->ListBox, Row(0));
  ASSERT_TRUE(WaitForPause());
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "ad.html"));
  RecordAddresses();
  TickPause(30);
  ASSERT_TRUE(RunUntil([&] { return !FErrors.empty(); }, 5000));
  EXPECT_EQ(FErrors[0], "Socket Error # 111\nConnection refused.");
  // The error box says why; no pause stays up over the strip.
  EXPECT_FALSE(ProgressForm->IsShown());
  TickPause(3);
  EXPECT_EQ(ProgressForm->FCount.Count(), 0);
  EXPECT_EQ(Shown(), "0");
  EXPECT_EQ(FErrors.size(), 1u) << "the game was started again";
  ExpectNoGameOpened("rb.html");

  // The player chooses again: a double click starts a new pause.
  DoubleClick(FForm->ListBox, Row(1));
  ASSERT_TRUE(WaitForPause());
  EXPECT_EQ(Shown(), "30");
  EXPECT_EQ(ProgressForm->ProgressBar->GetValue(), 0);
  EXPECT_TRUE(FPartner.LogNow().empty());
}

TEST_F(PauseTest, APageSizeThatIsNoNumberStopsTheStartAfterTheNotice) {
  StartGame();
  Click(FForm->ListBox, Row(2));
  ASSERT_TRUE(RunUntil([&] { return FForm->ListBox->Selected() == 2; }, 5000));
  DoubleClick(FForm->ListBox, Row(2));
  ASSERT_TRUE(WaitForPause());
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "ad.html"));
  const wxRect before = FForm->WebBrowser->GetRect();
  RecordAddresses();
  TickPause(30);
  ASSERT_TRUE(RunUntil([&] { return !FErrors.empty(); }, 5000));
  EXPECT_EQ(FErrors[0], "'''' is not a valid integer value.");
  FPartner.Log(1);
  EXPECT_EQ(PartnerNotices("Bad"), 1);
  EXPECT_FALSE(ProgressForm->IsShown());
  // The filling stopped, the size and place stayed; nothing was opened.
  EXPECT_EQ(FForm->WebBrowser->GetRect(), before);
  ExpectNoGameOpened("bad.swf");
}

} // namespace
} // namespace ostrel::test
