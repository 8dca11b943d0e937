// The main window's placement between runs.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Placement.h"
#include "tests/support/Nginx.h"

#include <filesystem>
#include <wx/dcscreen.h>

namespace ostrel::test {
namespace {

class PlacementTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    FServer.Put("_flashers_/info.txt", "");
    FServer.Put("_flashers_/ad.html", "");
  }
  TMainForm* Start() { return StartPlayer(FServer.HostAndPort()); }
  std::string Config() const { return FHome / ".config/OstrelGamePlayer.conf"; }
  void Store(const std::string& values) {
    const int ppi = wxScreenDC().GetPPI().y;
    WriteTextFile(Config(), "[MainForm]\n" + values + "PixelsPerInch=" + std::to_string(ppi) + "\n");
  }

  TNginx FServer;
};

TEST_F(PlacementTest, SavedOnCloseAndRestoredAtTheNextStart) {
  EXPECT_EQ(TFormPlacement::ConfigFile(), Config());
  // The first run opens maximized; the normal rectangle kept for it is the form's own.
  TMainForm* first = Start();
  EXPECT_TRUE(first->IsMaximized());
  ClosePlayer();
  const std::string saved = ReadTextFile(Config());
  for (const std::string& key : std::vector<std::string>{"[MainForm]", "State=1", "Width=624", "Height=442",
                                                         "PixelsPerInch=" + std::to_string(wxScreenDC().GetPPI().y)})
    EXPECT_NE(saved.find(key), std::string::npos) << key << " in\n" << saved;

  Store("State=0\nLeft=100\nTop=80\nWidth=700\nHeight=500\n");
  TMainForm* form = Start();
  RunUntil([&] { return form->GetRect() == wxRect(100, 80, 700, 500); }, 3000);
  EXPECT_EQ(form->GetRect(), wxRect(100, 80, 700, 500));
  EXPECT_FALSE(form->IsMaximized());
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(PlacementTest, ARectangleOffEveryMonitorIsNotApplied) {
  Store("State=0\nLeft=-30000\nTop=-30000\nWidth=700\nHeight=500\n");
  TMainForm* form = Start();
  RunUntil([] { return false; }, 300);
  EXPECT_NE(form->GetPosition(), wxPoint(-30000, -30000));
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(PlacementTest, ErrorsGoToTheErrorBoxAndTheProgramGoesOn) {
  Store("State=0\nLeft=ten\nTop=80\nWidth=700\nHeight=500\n");
  TMainForm* form = Start();
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Invalid window placement value \"Left\" in \"" + Config() + "\"");
  EXPECT_TRUE(form->IsShown());

  FErrors.clear();
  std::filesystem::remove(Config());
  std::filesystem::create_directories(Config()); // nothing can be written there
  ClosePlayer();
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Cannot save the window placement to \"" + Config() + "\"");
}

} // namespace
} // namespace ostrel::test
