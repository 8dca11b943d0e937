// Start and RightPanelResize on the real main window: bringing it forward,
// the page layout at every resize of the browser area.
#include "tests/play/PlayTest.h"

#include "app/Controls.h"
#include "app/Main.h"
#include "browse/wx/GameList.h"

#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

class GameStartTest : public PlayTest {
protected:
  static void Resize(TMainForm* form, wxSize client) {
    form->SetClientSize(client);
    RunUntil([&] { return form->GetClientSize() == client; }, 5000);
  }
  wxRect Centred(wxSize page) const {
    const wxSize panel = FForm->RightPanel->GetClientSize();
    return wxRect((panel.x - page.x) / 2, (panel.y - page.y) / 2, page.x, page.y);
  }
};

TEST_F(GameStartTest, RaisesTheMainWindowWithoutActivatingIt) {
  Publish("Game - game.swf 300 200\r\n");
  StartGame();
  FForm->Maximize(false);
  wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other", FForm->GetPosition(), FForm->GetSize());
  other->Show();
  ASSERT_TRUE(RunUntil([&] { return other->IsActive() && StackPosition(other) > StackPosition(FForm); }, 10000));

  // Without a selected game Start only brings the window forward.
  FForm->ListBox->SetSelection(wxNOT_FOUND);
  FForm->Start();
  EXPECT_TRUE(RunUntil([&] { return StackPosition(FForm) > StackPosition(other); }, 5000)) << "not raised";
  RunUntil([] { return false; }, 300);
  EXPECT_TRUE(other->IsActive()) << "the main window took the focus";
  EXPECT_FALSE(FForm->IsActive());
  EXPECT_TRUE(FPartner.LogNow().empty());
  other->Destroy();
}

TEST_F(GameStartTest, AMinimizedWindowIsRestoredBeforeTheGameOpens) {
  Publish("Game - game.html 300 200\r\n");
  StartGame();
  const auto minimize = [&] {
    FForm->Iconize();
    return RunUntil([&] { return FForm->IsIconized(); }, 5000);
  };
  const auto restored = [&] { return RunUntil([&] { return !FForm->IsIconized() && FForm->IsShownOnScreen(); }, 5000); };
  // Restored first of all, also when nothing follows (focusing the page
  // would restore it too).
  FForm->ListBox->SetSelection(wxNOT_FOUND);
  ASSERT_TRUE(minimize());
  FForm->Start();
  EXPECT_TRUE(restored()) << "without a game Start left the window minimized";

  FForm->ListBox->SetSelection(0);
  ASSERT_TRUE(minimize());
  FForm->Start();
  EXPECT_TRUE(restored());
  EXPECT_TRUE(WaitForBrowserRequest(FContent, "GET /_flashers_/game.html HTTP/1.1"));
  // The browser has the keyboard.
  // The browser hands its focus on to WebKit's own view, where the keys go.
  const auto page = static_cast<GtkWidget*>(FForm->WebBrowser->GetNativeBackend());
  EXPECT_TRUE(RunUntil([&] { return FForm->IsActive() && gtk_widget_has_focus(page); }, 5000));
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(GameStartTest, WithoutSelectionAResizeChangesNothing) {
  Publish("Game - game.swf 300 200\r\nFull - full.swf\r\n");
  StartGame();
  ASSERT_TRUE(RunUntil([&] { return FForm->WebBrowser->GetSize() == wxSize(300, 200); }, 5000));
  const wxRect fixed = FForm->WebBrowser->GetRect();
  FForm->ListBox->SetSelection(wxNOT_FOUND);
  Resize(FForm, wxSize(900, 700));
  EXPECT_EQ(FForm->WebBrowser->GetRect(), fixed);
  // A filling browser goes on filling.
  FForm->ListBox->SetSelection(1);
  Resize(FForm, wxSize(880, 700));
  FForm->ListBox->SetSelection(wxNOT_FOUND);
  Resize(FForm, wxSize(900, 650));
  const wxSize panel = FForm->RightPanel->GetClientSize();
  EXPECT_EQ(FForm->WebBrowser->GetRect(), wxRect(1, 1, panel.x - 2, panel.y - 2));
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(GameStartTest, TheLayoutFollowsEveryResizeOfTheBrowserArea) {
  // Row 0's page size lays out the advertisement already at the first showing.
  Publish("Game - game.swf 300 200\r\nWide - game.swf 1200 900\r\nFull - game.swf\r\n");
  StartGame();
  EXPECT_TRUE(RunUntil([&] { return FForm->WebBrowser->GetRect() == Centred(wxSize(300, 200)); }, 5000));

  FForm->Start();
  EXPECT_EQ(FForm->WebBrowser->GetRect(), Centred(wxSize(300, 200)));
  Resize(FForm, wxSize(800, 600));
  EXPECT_EQ(FForm->WebBrowser->GetRect(), Centred(wxSize(300, 200)));
  // The splitter: a wider list makes a narrower browser area.
  FForm->LeftPanel->SetMinSize(wxSize(300, -1));
  FForm->Panel->Layout();
  EXPECT_EQ(FForm->RightPanel->GetPosition().x, 1 + 300 + 3);
  EXPECT_EQ(FForm->WebBrowser->GetRect(), Centred(wxSize(300, 200)));

  // The layout follows the selected row, not the page shown: larger than
  // the panel is cut equally on both sides.
  FForm->ListBox->SetSelection(1);
  Resize(FForm, wxSize(780, 600));
  EXPECT_EQ(FForm->WebBrowser->GetRect(), Centred(wxSize(1200, 900)));
  EXPECT_LT(FForm->WebBrowser->GetPosition().x, 0);
  FForm->ListBox->SetSelection(2);
  Resize(FForm, wxSize(800, 600));
  const wxSize panel = FForm->RightPanel->GetClientSize();
  EXPECT_EQ(FForm->WebBrowser->GetRect(), wxRect(1, 1, panel.x - 2, panel.y - 2));
  FForm->Maximize();
  EXPECT_TRUE(RunUntil([&] { return FForm->IsMaximized() && FForm->WebBrowser->GetSize().x > 1000; }, 5000));
  EXPECT_EQ(FForm->WebBrowser->GetRect(), wxRect(1, 1, FForm->RightPanel->GetClientSize().x - 2, FForm->RightPanel->GetClientSize().y - 2));
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
}

TEST_F(GameStartTest, ABadPageSizeIsReportedAtEveryResizeWhileSelected) {
  Publish("Game - game.swf 300 200\r\nBad - bad.swf 400 high\r\n");
  StartGame();
  FForm->ListBox->SetSelection(1);
  Resize(FForm, wxSize(800, 600));
  ASSERT_TRUE(RunUntil([&] { return !FErrors.empty(); }, 5000));
  EXPECT_EQ(FErrors.back(), "''high'' is not a valid integer value.");
  // The new width, the old height, not centred anew.
  EXPECT_EQ(FForm->WebBrowser->GetSize(), wxSize(400, 200));
  const size_t errors = FErrors.size();
  Resize(FForm, wxSize(820, 600));
  EXPECT_TRUE(RunUntil([&] { return FErrors.size() > errors; }, 5000));
}

} // namespace
} // namespace ostrel::test
