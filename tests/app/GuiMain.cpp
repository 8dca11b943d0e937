// GUI tests: one wx application for the whole run, real windows.
#include "tests/app/GuiTest.h"
#include "tests/support/TestDisplay.h"

#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Program.h"
#include "app/Splash.h"
#include "browse/wx/Hint.h"
#include "play/wx/Progress.h"
#include "tests/support/Environment.h"
#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"
#include "tests/app/WebKitLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/timer.h>

namespace ostrel::test {

namespace {

class TTestApplication : public TApplication {
public:
  bool OnInit() override {
    InitApplication();
    return true;
  }
  int FilterEvent(wxEvent& event) override {
    LogWebViewEvent(event);
    if (EventWatcher()) EventWatcher()(event);
    return Event_Skip;
  }
};

} // namespace

std::string Jpeg(int width, int height, const wxColour& colour) {
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
  image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
  wxMemoryOutputStream out;
  image.SaveFile(out, wxBITMAP_TYPE_JPEG);
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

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

void RunPendingEvents() {
  bool reached = false;
  wxTheApp->CallAfter([&] { reached = true; });
  RunUntil([&] { return reached; }, 10000);
}

std::function<void(wxEvent&)>& EventWatcher() {
  static std::function<void(wxEvent&)> watcher;
  return watcher;
}

void GuiTest::SetUp() {
  SetEnvironment("HOME", FHome.Path().substr(0, FHome.Path().size() - 1).c_str());
  SetEnvironment("TMPDIR", FTemp.Path().c_str());
  SetEnvironment("XDG_CONFIG_HOME", nullptr);
  SetEnvironment("XDG_CACHE_HOME", nullptr);
  std::error_code folderChange;
  std::filesystem::current_path(FWork.Path(), folderChange);
  ASSERT_FALSE(folderChange) << folderChange.message();
  WriteTextFile(FWork / "version.txt", DefaultVersionFile); // no update unless a test wants one
  ErrorBoxFunction() = [this](const wxString& text, const wxString& caption, const wxString& address) {
    FErrors.push_back(text.utf8_string());
    FCaptions.push_back(caption.utf8_string());
    FAddresses.push_back(address.utf8_string());
  };
}

void GuiTest::TearDown() {
  EventWatcher() = nullptr;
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

// What the window tests' ctest entries take for "skipped".
constexpr int SkipNoDisplay = 77;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // ctest asks for the list where there may be no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  std::unique_ptr<ostrel::test::TTestDisplay> display;
  try {
    display = std::make_unique<ostrel::test::TTestDisplay>();
  } catch (const std::exception& e) {
    // ctest counts this as skipped (SKIP_RETURN_CODE), not as failed.
    std::fprintf(stderr, "gui_tests: skipped: %s (the window tests need Xvfb and openbox: scripts/install-deps)\n", e.what());
    return SkipNoDisplay;
  }
  // WebKit keeps its data and caches where GLib first looked, for the whole
  // process: in a folder of the run's own, gone with it, rather than in the
  // first test's home, which its test has removed by then.
  const ostrel::test::TTempDir webKitData;
  ostrel::test::SetEnvironment("XDG_DATA_HOME", (webKitData / "data").c_str());
  ostrel::test::SetEnvironment("XDG_CACHE_HOME", (webKitData / "cache").c_str());
  g_get_user_data_dir();
  g_get_user_cache_dir();
  wxApp::SetInstance(new ostrel::test::TTestApplication);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fputs("gui_tests: skipped: cannot open the test display\n", stderr);
    return SkipNoDisplay;
  }
  // Pango reads the font configuration on a thread of its own, and that
  // reading looks at the environment, which each test's set-up changes:
  // asking for the configuration waits until the reading is over.
  if (PangoFontMap* fonts = pango_cairo_font_map_get_default(); PANGO_IS_FC_FONT_MAP(fonts))
    pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(fonts));
  ostrel::test::StartWebKitLog();
  // The last window closing must not end the application between tests.
  wxTheApp->SetExitOnFrameDelete(false);
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
