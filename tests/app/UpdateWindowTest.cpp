// The update half of start-up in the real main window: the update window
// while a signed new version downloads from nginx, the new copy started, and
// this instance ending without its main window.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Program.h"
#include "browse/GameList.h"
#include "catalog/Files.h"
#include "tests/support/Nginx.h"
#include "update/Signature.h"
#include "update/Update.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

// What the update window looked like the first time the bar had moved, and
// how often it was painted while open.
class TUpdateWindowWatch : public wxEventFilter {
public:
  // wx calls a registered filter for each event before the event's own handlers. The watch has to
  // be constructed before start-up, because the whole download runs inside StartInstalledPlayer,
  // and removed again before it is destroyed.
  TUpdateWindowWatch() { wxEvtHandler::AddFilter(this); }
  ~TUpdateWindowWatch() override { wxEvtHandler::RemoveFilter(this); }

  // Looks at the form on whatever event comes by, so no handler has to be bound to the form.
  // Event_Skip passes the event on to its normal handling.
  int FilterEvent(wxEvent& event) override {
    if (!UpdateForm) return Event_Skip;
    if (event.GetEventType() == wxEVT_PAINT && event.GetEventObject() == UpdateForm) ++Paints;
    // The snapshot is taken once, while the form exists: when start-up returns to the test,
    // UpdateForm is already null.
    if (!Seen && UpdateForm->IsShown() && UpdateForm->ProgressBar->GetValue() > 0) {
      Seen = true;
      Caption = UpdateForm->GetTitle().utf8_string();
      ClientSize = UpdateForm->GetClientSize();
      Style = UpdateForm->GetWindowStyleFlag();
      Rect = UpdateForm->GetScreenRect();
      BarRect = UpdateForm->ProgressBar->GetRect();
      Range = UpdateForm->ProgressBar->GetRange();
      Value = UpdateForm->ProgressBar->GetValue();
    }
    return Event_Skip;
  }

  bool Seen = false;
  int Paints = 0;
  std::string Caption;
  wxSize ClientSize;
  long Style = 0;
  wxRect Rect, BarRect;
  int Range = 0, Value = 0;
};

// Gives each test a server offering a signed second build, and an install folder holding the
// first. The tests then change what the server or the work folder holds and start the player once
// per case.
class UpdateWindowTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    FServer.Put("_flashers_/info.txt", "Snake - snake.html5\r\n");
    FServer.Put("_flashers_/snake.jpg", "jpeg");
    FServer.Put("_flashers_/ad.html", "<html></html>");
    FBuild1 = Build("build 1");
    FBuild2 = Build("build 2" + std::string(8 << 20, 'x')); // long enough for many progress events
    WriteTextFile(FExe, FBuild1);
    fs::permissions(FExe, fs::perms(0755));
    FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
    // Two lines, each ended by CR LF: the version, then the address of the new program. The text
    // is kept because the tests compare the local copy with it byte for byte, or publish it again.
    FRemote = "2.0\r\n" + FServer.Address("/_flashers_/OstrelGamePlayer.new") + "\r\n";
    FServer.Put("_flashers_/version.txt", FRemote);
    // Start-up begins with no local version recorded; a file that is already absent is no error
    // here.
    fs::remove(FWork / "version.txt");
    // The new copy, a stand-in for the player, finds the server and its
    // record through the environment it inherits.
    ::setenv("OSTREL_TEST_CONTENT_BASE", FServer.Address("/_flashers_/").c_str(), 1);
    ::setenv("OSTREL_TEST_RECORD", (FInstall / "ran.txt").c_str(), 1);
  }
  // The variables belong to the whole process, so they are removed or later tests would pass them
  // on.
  void TearDown() override {
    GuiTest::TearDown();
    ::unsetenv("OSTREL_TEST_CONTENT_BASE");
    ::unsetenv("OSTREL_TEST_RECORD");
  }

  // Appends the tag to the real driver's bytes and signs the result. The tag makes the two builds
  // differ, and the ELF loader goes by the headers, so bytes after the image don't stop it
  // running. The file is read back after signing, so the result has what signing did to it.
  std::string Build(const std::string& tag) {
    WriteTextFile(FInstall / "signing", ReadFile(OSTREL_UPDATE_DRIVER) + "\n" + tag + "\n");
    SignFile(FInstall / "signing", FKey);
    return ReadFile(FInstall / "signing");
  }

  // The returned pointer holds only as long as the main form does; once the form has gone,
  // MainForm is null and the pointer dangles.
  TMainForm* StartInstalledPlayer() {
    CreateWindowSet({FServer.HostAndPort(), FServer.HostAndPort(), FExe});
    ShowMainWindow();
    return MainForm;
  }

  TNginx FServer;
  TTempDir FInstall;
  // Members are initialised in the order declared, so FInstall must stay above this line, which
  // reads it.
  const std::string FExe = FInstall / "OstrelGamePlayer";
  TKeyPair FKey = GenerateKeyPair();
  std::string FBuild1, FBuild2, FRemote;
};

TEST_F(UpdateWindowTest, ShowsTheDownloadThenTheNewVersionRunsInsteadOfTheMainWindow) {
  TUpdateWindowWatch watch;
  TMainForm* form = StartInstalledPlayer();
  // The message is evaluated only on failure, so front() isn't called on an empty list.
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();

  // Ends the test if no snapshot was taken, since the fields checked below would still hold their
  // defaults.
  ASSERT_TRUE(watch.Seen) << "the bar never moved while the window was open";
  EXPECT_EQ(watch.Caption, "Ostrel Game Player - Upgrade to the next version...");
  EXPECT_EQ(watch.ClientSize, wxSize(282, 38));
  EXPECT_TRUE(watch.Style & wxCAPTION);
  EXPECT_FALSE(watch.Style & (wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX));
  // In the 282 wide client area, 8 + 266 + 8 leaves equal margins left and right.
  EXPECT_EQ(watch.BarRect, wxRect(8, 8, 266, 17));
  EXPECT_EQ(watch.Range, static_cast<int>(FBuild2.size())) << "the range is the announced size";
  EXPECT_GT(watch.Value, 0);
  // The position is added because a display needn't begin at 0,0. Halving whole numbers rounds, a
  // width of 283 giving 141, hence the 2 pixels allowed below.
  const wxPoint screenCentre = wxDisplay(0u).GetGeometry().GetPosition() + wxDisplay(0u).GetGeometry().GetSize() / 2;
  const wxPoint windowCentre = watch.Rect.GetPosition() + watch.Rect.GetSize() / 2;
  EXPECT_LE(std::abs(windowCentre.x - screenCentre.x), 2);
  EXPECT_LE(std::abs(windowCentre.y - screenCentre.y), 2);
  EXPECT_GT(watch.Paints, 0) << "the window was not painted during the download";
  EXPECT_EQ(UpdateForm, nullptr) << "the end of the download closes it";

  // This instance ends: its loop stops by itself, without the main window.
  EXPECT_FALSE(form->IsShown());
  // If the loop doesn't end by itself, the timer ends it after 30 seconds and sets the flag, so
  // the test fails instead of hanging.
  bool guard = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    guard = true;
    wxTheApp->ExitMainLoop();
  });
  timer.StartOnce(30000);
  wxTheApp->OnRun();
  EXPECT_FALSE(guard) << "the event loop did not end";
  EXPECT_EQ(MainForm, nullptr);

  // The new copy ran, found its version current, and removed the previous file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // waitpid gives 0 while children still run and -1 on error, so only a child that has ended, or
  // the deadline, stops the wait.
  while (::waitpid(-1, nullptr, WNOHANG) <= 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string record = ReadFile(FInstall / "ran.txt");
  EXPECT_EQ(record, std::to_string(std::hash<std::string>{}(FBuild2)) + "|current|0\n");
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print two builds, one of them over 8 MB.
  EXPECT_TRUE(ReadFile(FExe) == FBuild2);
  EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.old"));
  EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.new"));
  EXPECT_EQ(ReadFile(FWork / "version.txt"), FRemote);
}

TEST_F(UpdateWindowTest, AFailedOrRefusedDownloadOpensTheMainWindowWithTheCurrentVersion) {
  const std::string unsignedBuild = ReadFile(OSTREL_UPDATE_DRIVER);
  // The expected error boxes: a failed download shows one, a refused signature none.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"missing", {"HTTP/1.1 404 Not Found."}},
      {"unsigned", {}},
  };
  for (const auto& [name, errors] : cases) {
    FErrors.clear();
    if (name == "missing") FServer.Put("_flashers_/version.txt", "2.0\r\n" + FServer.Address("/_flashers_/gone") + "\r\n");
    if (name == "unsigned") {
      // Puts back the version text that the "missing" case replaced, so the address leads to a
      // program again.
      FServer.Put("_flashers_/version.txt", FRemote);
      FServer.Put("_flashers_/OstrelGamePlayer.new", unsignedBuild);
    }
    TMainForm* form = StartInstalledPlayer();
    EXPECT_EQ(FErrors, errors) << name;
    EXPECT_EQ(UpdateForm, nullptr) << name;
    EXPECT_TRUE(form->IsShown()) << name;
    EXPECT_FALSE(form->EndsAfterStartUp()) << name;
    EXPECT_TRUE(ReadFile(FExe) == FBuild1) << name;
    EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.new")) << name;
    EXPECT_FALSE(fs::exists(FInstall / "OstrelGamePlayer.old")) << name;
    // With no version recorded, the next case also starts as if nothing had been installed.
    EXPECT_FALSE(fs::exists(FWork / "version.txt")) << name;
    ClosePlayer();
  }
}

TEST_F(UpdateWindowTest, AMissingVersionFileEndsStartUpBeforeTheAdvertisement) {
  fs::remove(FServer.Root() + "_flashers_/version.txt");
  TMainForm* form = StartInstalledPlayer();
  EXPECT_EQ(FErrors, std::vector<std::string>{"HTTP/1.1 404 Not Found."});
  EXPECT_TRUE(form->IsShown());
  // The one game of info.txt is listed although the version request failed, so the list is filled
  // before the version check.
  EXPECT_EQ(form->ListBox->Count(), 1);
  EXPECT_EQ(form->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
  EXPECT_TRUE(ReadFile(FExe) == FBuild1);
}

TEST_F(UpdateWindowTest, AnUnwritableLocalVersionFileShowsTheErrorAndEndsWithoutTheNewCopy) {
  // Opening a folder for writing fails whatever the user's rights, which permission bits wouldn't
  // ensure for root.
  fs::create_directories(FWork / "version.txt"); // a folder where the file must go
  TMainForm* form = StartInstalledPlayer();
  EXPECT_EQ(FErrors, std::vector<std::string>{"Cannot create file \"version.txt\". Is a directory."});
  EXPECT_FALSE(form->IsShown());
  EXPECT_TRUE(form->EndsAfterStartUp());
  // The form outlives start-up and goes only once events are run.
  EXPECT_TRUE(RunUntil([] { return MainForm == nullptr; }, 5000)) << "this instance goes on";
  EXPECT_TRUE(ReadFile(FExe) == FBuild2) << "the new program is in place for the next start";
  EXPECT_FALSE(fs::exists(FInstall / "ran.txt")) << "the new copy was started";
}

} // namespace
} // namespace ostrel::test
