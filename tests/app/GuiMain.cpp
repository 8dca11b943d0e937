// GUI tests: one wx application for the whole run, real windows.
#include "tests/app/GuiTest.h"

#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Program.h"
#include "app/Splash.h"
#include "browse/Hint.h"
#include "play/Progress.h"
#include "tests/support/Nginx.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

namespace ostrel::test {

namespace {

class TTestApplication : public TApplication {
public:
  bool OnInit() override {
    InitApplication();
    return true;
  }
};

} // namespace

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool reached = done();
  if (reached) return true;
  wxGUIEventLoop loop;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if ((reached = done()) || std::chrono::steady_clock::now() > deadline) loop.Exit();
  });
  timer.Start(50);
  loop.Run();
  return reached;
}

void GuiTest::SetUp() {
  ::setenv("HOME", FHome.Path().substr(0, FHome.Path().size() - 1).c_str(), 1);
  ::setenv("TMPDIR", FTemp.Path().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(::chdir(FWork.Path().c_str()), 0);
  WriteTextFile(FWork / "version.txt", DefaultVersionFile); // no update unless a test wants one
  ErrorBoxFunction() = [this](const wxString& text, const wxString& caption) {
    FErrors.push_back(text.utf8_string());
    FCaptions.push_back(caption.utf8_string());
  };
}

void GuiTest::TearDown() {
  ClosePlayer();
  ErrorBoxFunction() = nullptr;
}

TMainForm* GuiTest::StartPlayer(const std::string& contentHost) {
  CreateWindowSet({contentHost, contentHost, {}});
  ShowMainWindow();
  return MainForm;
}

void GuiTest::ClosePlayer() {
  if (!MainForm) return;
  MainForm->Close(true);
  RunUntil([] { return MainForm == nullptr; }, 5000);
  SplashForm = nullptr;
  ProgressForm = nullptr;
  HintForm = nullptr;
}

} // namespace ostrel::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new ostrel::test::TTestApplication);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fputs("gui_tests: cannot open a display (run under Xvfb)\n", stderr);
    return 1;
  }
  // The last window closing must not end the application between tests.
  wxTheApp->SetExitOnFrameDelete(false);
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
