// The main window's placement between runs, under a window manager.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Placement.h"
#include "tests/support/Desktop.h"
#include "tests/support/Nginx.h"

#include <filesystem>
#include <memory>
#include <gtk/gtk.h>
#include <wx/dcscreen.h>
#include <wx/display.h>

namespace ostrel::test {
namespace {

// Checks how the main window's rectangle and maximized state are saved on closing and applied at
// the next start. Tests on this fixture run the player inside the test process and write the
// configuration file beforehand, which suits bad values and failed saves. The derived fixture
// launches the player as a separate process, moves its window through the desktop and follows the
// lines the player prints. In both, the player has to be closed before the file is read or
// replaced, since closing is what saves the placement.
class PlacementTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    FServer.Put("_flashers_/info.txt", "");
    FServer.Put("_flashers_/ad.html", "");
  }

  // Started and shown in this process, with the window manager's frame around it.
  TMainForm* Start() {
    TMainForm* form = StartPlayer(FServer.HostAndPort());
    EXPECT_TRUE(RunUntil([&] { return Framed(*form); }, 5000)) << "the window manager never framed the window";
    return form;
  }

  // Being mapped is not enough: the outer size differs from the client size only once the frame's
  // extents are known, and the centring checks need those extents.
  static bool Framed(const wxTopLevelWindow& form) {
    return gtk_widget_get_mapped(form.GetHandle()) && form.GetSize() != form.GetClientSize();
  }

  std::string Config() const { return FHome / ".config/OstrelGamePlayer.conf"; }
  // Writes the whole section, so each entry in `values` must end with a newline for PixelsPerInch
  // to start a line of its own. The default is the screen's present value, which keeps the stored
  // rectangle usable unless a test passes another one.
  void Store(const std::string& values, int ppi = wxScreenDC().GetPPI().y) {
    WriteTextFile(Config(), "[MainForm]\n" + values + "PixelsPerInch=" + std::to_string(ppi) + "\n");
  }

  TNginx FServer;
};

// Each start is a process of its own, as when the user starts the program:
// nothing the toolkit learnt about the frame in one start helps the next.
class PlacementAcrossStartsTest : public PlacementTest {
protected:
  struct TRun {
    std::unique_ptr<TProcess> Process;
    unsigned long Window = 0;
  };

  // Returns only after the program has painted and the window manager has the window. When a test
  // assigns a second launch to the same variable, the new process starts before the old TProcess
  // is destroyed, so Quit has to come first.
  TRun Launch() {
    TRun run;
    run.Process = std::make_unique<TProcess>(std::vector<std::string>{OSTREL_TEST_PLAYER, FServer.HostAndPort()});
    EXPECT_TRUE(WaitForLine(run, "shown", 20000)) << "the program never showed its window";
    run.Window = FDesktop.WaitForWindowOf(run.Process->Pid(), 5000);
    EXPECT_NE(run.Window, 0u) << "no window of the program was managed";
    return run;
  }

  // Reads the program's output up to the line.
  static bool WaitForLine(TRun& run, const std::string& wanted, int timeoutMs) {
    // Lines read on the way are discarded and cannot be waited for later. The timeout applies to
    // each read, not to the whole search, and an empty line ends it as a failure.
    for (std::string line; !(line = run.Process->ReadLine(timeoutMs)).empty();)
      if (line == wanted) return true;
    return false;
  }

  // The user moves and sizes the window and waits to see it redrawn there.
  void MoveAndSize(TRun& run, const TWindowPlace& place) {
    FDesktop.MoveAndSize(run.Window, place.X, place.Y, place.Width, place.Height);
    EXPECT_TRUE(FDesktop.WaitForPlace(run.Window, place, 5000)) << FDesktop.PlaceOf(run.Window);
    // Matches the player's own report, for example "place 100 120 700 500 0", where the final 0
    // means not maximized. The window manager having moved the window does not prove that the
    // program has handled the event, and closing before that could save the old rectangle.
    const std::string seen = "place " + std::to_string(place.X) + " " + std::to_string(place.Y) + " " +
                             std::to_string(place.Width) + " " + std::to_string(place.Height) + " 0";
    EXPECT_TRUE(WaitForLine(run, seen, 5000)) << "the program never saw " << place;
  }

  void Quit(TRun& run) {
    FDesktop.Close(run.Window);
    EXPECT_TRUE(run.Process->WaitForExit(10000)) << "the program did not end when its window was closed";
  }

  TDesktop FDesktop;
};

TEST_F(PlacementAcrossStartsTest, TheFirstStartOpensMaximizedAndRestoresToTheDesignSize) {
  TRun run = Launch();
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, true, 5000)) << FDesktop.PlaceOf(run.Window);
  Quit(run);
  // State=1 stands beside the design size: the file keeps the rectangle to restore to, not the one
  // that fills the screen.
  const std::string saved = ReadTextFile(Config());
  for (const std::string& key : std::vector<std::string>{"[MainForm]", "State=1", "Width=624", "Height=442",
                                                         "PixelsPerInch=" + std::to_string(wxScreenDC().GetPPI().y)})
    EXPECT_NE(saved.find(key), std::string::npos) << key << " in\n" << saved;

  // Closed maximized, started, restored: the normal size, not a sliver.
  run = Launch();
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, true, 5000)) << FDesktop.PlaceOf(run.Window);
  FDesktop.Maximize(run.Window, false);
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, false, 5000));
  const TWindowPlace normal = FDesktop.PlaceOf(run.Window);
  EXPECT_EQ(normal.Width, 624);
  EXPECT_EQ(normal.Height, 442);
  Quit(run);
}

TEST_F(PlacementAcrossStartsTest, AMaximizedWindowKeepsItsNormalRectangle) {
  TRun run = Launch();
  FDesktop.Maximize(run.Window, false);
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, false, 5000));
  const TWindowPlace normal{100, 120, 700, 500};
  MoveAndSize(run, normal);
  FDesktop.Maximize(run.Window, true);
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, true, 5000));
  Quit(run);

  // Only the saved file links this process to the previous one, so the rectangle that appears
  // after restoring must have come from there.
  run = Launch();
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, true, 5000)) << FDesktop.PlaceOf(run.Window);
  FDesktop.Maximize(run.Window, false);
  EXPECT_TRUE(FDesktop.WaitForPlace(run.Window, normal, 5000)) << FDesktop.PlaceOf(run.Window);
  Quit(run);
}

TEST_F(PlacementAcrossStartsTest, MovedAndSizedComesBackTheSameThreeStartsInARow) {
  TRun run = Launch();
  FDesktop.Maximize(run.Window, false);
  EXPECT_TRUE(FDesktop.WaitUntilMaximized(run.Window, false, 5000));
  const TWindowPlace normal{100, 120, 640, 480};
  MoveAndSize(run, normal);
  Quit(run);
  // The text saved after the first run is the reference for all three restarts. Comparing the
  // entire file each time catches even a small shift, such as a frame's height added at every
  // start.
  const std::string saved = ReadTextFile(Config());
  for (int start = 1; start <= 3; ++start) {
    run = Launch();
    EXPECT_EQ(FDesktop.PlaceOf(run.Window), normal) << "start " << start;
    Quit(run);
    EXPECT_EQ(ReadTextFile(Config()), saved) << "start " << start;
  }
}

// Too small, on no monitor or measured at other pixels per inch: the form's
// design size, centred on the screen.
TEST_F(PlacementTest, AnUnusableRectangleGivesTheDesignSizeCentred) {
  const int ppi = wxScreenDC().GetPPI().y;
  // Each row spoils one thing: both dimensions, the width alone (319 by 500), the position, or the
  // pixels per inch. The last rectangle would fit the screen and is refused only for its different
  // resolution.
  const std::pair<std::string, int> cases[] = {
      {"State=0\nLeft=100\nTop=80\nWidth=2\nHeight=1\n", ppi},
      {"State=0\nLeft=100\nTop=80\nWidth=319\nHeight=500\n", ppi},
      {"State=0\nLeft=-30000\nTop=-30000\nWidth=700\nHeight=500\n", ppi},
      {"State=0\nLeft=100\nTop=80\nWidth=700\nHeight=500\n", ppi + 24},
  };
  for (const auto& [values, storedPpi] : cases) {
    // Closing the player at the end of a round saves a placement to the same file, so every round
    // writes its case afresh before starting.
    Store(values, storedPpi);
    TMainForm* form = Start();
    RunUntil([&] { return form->GetClientSize() == wxSize(624, 442); }, 3000);
    EXPECT_EQ(form->GetClientSize(), wxSize(624, 442)) << values;
    // The centre is taken from the outer rectangle, frame included, and compared with the
    // monitor's client area. The 2 pixels allowed across leave room for integer halving.
    const wxPoint centre = form->GetScreenRect().GetPosition() + form->GetSize() / 2;
    const wxPoint screenCentre = wxDisplay(form).GetClientArea().GetPosition() + wxDisplay(form).GetClientArea().GetSize() / 2;
    EXPECT_LE(std::abs(centre.x - screenCentre.x), 2) << values;
    // The first window of a process is placed before the frame's height is known.
    EXPECT_LE(std::abs(centre.y - screenCentre.y), form->GetSize().y - form->GetClientSize().y) << values;
    EXPECT_FALSE(form->IsMaximized());
    ClosePlayer();
  }
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(PlacementTest, ErrorsGoToTheErrorBoxAndTheProgramGoesOn) {
  Store("State=0\nLeft=ten\nTop=80\nWidth=700\nHeight=500\n");
  TMainForm* form = StartPlayer(FServer.HostAndPort());
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Invalid window placement value \"Left\" in \"" + Config() + "\"");
  EXPECT_TRUE(form->IsShown());

  // Forgets the first error so that the count below covers closing alone.
  FErrors.clear();
  // A directory cannot be created over an existing regular file, so the configuration file has to
  // go first.
  std::filesystem::remove(Config());
  std::filesystem::create_directories(Config()); // nothing can be written there
  ClosePlayer();
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Cannot save the window placement to \"" + Config() + "\"");
}

} // namespace
} // namespace ostrel::test
