// The road of a game start: a real double click, the pause window, 30 ticks,
// the partner notice, then the browser's own request for the game page.
#include "tests/play/PlayTest.h"

#include "app/Controls.h"
#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "play/wx/Progress.h"
#include "tests/support/ScriptedServer.h"

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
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

  // Hidden, the count runs below zero and nothing starts again.
  TickPause(40);
  EXPECT_EQ(ProgressForm->FCount.Count(), -40);
  EXPECT_EQ(PartnerNotices("Red%20%26%20Blue"), 1);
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

TEST_F(PauseTest, AFailedPartnerNoticeKeepsTheAdvertisementAndThePauseUp) {
  StartGame("127.0.0.1:" + std::to_string(ClosedPort()));
  DoubleClick(FForm->ListBox, Row(0));
  ASSERT_TRUE(WaitForPause());
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "ad.html"));
  TickPause(30);
  ASSERT_TRUE(RunUntil([&] { return !FErrors.empty(); }, 5000));
  EXPECT_EQ(FErrors[0], "Socket Error # 111\nConnection refused.");
  EXPECT_TRUE(ProgressForm->IsShown());
  // Start raised the main window, and another program's window comes to the
  // front: the pause stays on top of both.
  EXPECT_GT(StackPosition(ProgressForm), StackPosition(FForm));
  auto* other = new wxFrame(nullptr, wxID_ANY, "other", ProgressForm->GetPosition() - wxPoint(50, 50), wxSize(400, 300));
  other->Show();
  ASSERT_TRUE(RunUntil([&] { return other->IsActive() && StackPosition(other) > StackPosition(FForm); }, 10000));
  EXPECT_GT(StackPosition(ProgressForm), StackPosition(other));
  other->Destroy();
  EXPECT_EQ(ProgressForm->ProgressBar->GetValue(), 30);
  TickPause(3);
  EXPECT_EQ(Shown(), "-3");
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(BrowserRequests(FContent, "GET /_flashers_/rb.html HTTP/1.1"), 0);
  EXPECT_NE(FForm->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
}

TEST_F(PauseTest, APageSizeThatIsNoNumberStopsTheStartAfterTheNotice) {
  StartGame();
  Click(FForm->ListBox, Row(2));
  ASSERT_TRUE(RunUntil([&] { return FForm->ListBox->Selected() == 2; }, 5000));
  DoubleClick(FForm->ListBox, Row(2));
  ASSERT_TRUE(WaitForPause());
  ASSERT_TRUE(WaitForLoaded(FForm->WebBrowser, "ad.html"));
  const wxRect before = FForm->WebBrowser->GetRect();
  TickPause(30);
  ASSERT_TRUE(RunUntil([&] { return !FErrors.empty(); }, 5000));
  EXPECT_EQ(FErrors[0], "'''' is not a valid integer value.");
  FPartner.Log(1);
  EXPECT_EQ(PartnerNotices("Bad"), 1);
  EXPECT_TRUE(ProgressForm->IsShown());
  // The filling stopped, the size and place stayed; nothing was opened.
  EXPECT_EQ(FForm->WebBrowser->GetRect(), before);
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(BrowserRequests(FContent, "GET /_flashers_/bad.swf HTTP/1.1"), 0);
  EXPECT_NE(FForm->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
}

} // namespace
} // namespace ostrel::test
