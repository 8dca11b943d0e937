// The splash window while start-up waits for a slow server: what it says, how
// far its bar is, and that it is the only window shown until the end.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Splash.h"
#include "browse/wx/GameList.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <thread>
#include <wx/eventfilter.h>
#include <xcb/xcb.h>

namespace ostrel::test {
namespace {

// Start-up blocks the GUI thread and lets only paint events through; each
// one is a chance to note what the splash painted last.
class TSplashRecorder : public wxEventFilter {
public:
  TSplashRecorder() { wxEvtHandler::AddFilter(this); }
  ~TSplashRecorder() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent&) override {
    Sample();
    return Event_Skip;
  }

  void Sample() {
    if (!SplashForm || !SplashForm->IsShown()) return;
    if (MainForm && MainForm->IsShown()) MainShownEarly = true;
    if (GdkWindow* window = SplashForm->GTKGetDrawingWindow(); window && gdk_window_is_viewable(window))
      Window = static_cast<std::uint32_t>(gdk_x11_window_get_xid(window));
    if (SplashForm->Paints() == FSeen) return;
    FSeen = SplashForm->Paints();
    if (!SplashForm->PaintedText().empty()) Painted.push_back({SplashForm->PaintedText().utf8_string(), SplashForm->PaintedBar()});
  }

  std::vector<std::pair<std::string, int>> Painted; // text and filled bar width of each paint
  std::atomic<std::uint32_t> Window{0};             // the splash's X window, once it is on the screen
  bool MainShownEarly = false;

private:
  int FSeen = -1;
};

// Looks at the splash's bar on the X server, over a connection of its own
// from a thread of its own, while the GUI thread is busy with start-up; keeps
// each new length of the yellow part.
class TBarWatcher {
public:
  explicit TBarWatcher(const std::atomic<std::uint32_t>& window) : FWindow(window), FThread([this] { Run(); }) {}
  ~TBarWatcher() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  std::vector<int> Lengths() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    return FLengths;
  }

private:
  void Run() {
    xcb_connection_t* x = xcb_connect(std::getenv("DISPLAY"), nullptr);
    while (!FStop && !xcb_connection_has_error(x)) {
      if (const std::uint32_t window = FWindow) {
        // The middle row of the bar's track.
        const auto cookie = xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 70, 243, 261, 1, ~0u);
        if (xcb_get_image_reply_t* reply = xcb_get_image_reply(x, cookie, nullptr)) {
          const std::uint8_t* pixels = xcb_get_image_data(reply); // B, G, R, pad at 24 bits
          int length = 0;
          while (length < 261 && pixels[length * 4 + 2] > 200 && pixels[length * 4 + 1] > 170 && pixels[length * 4] < 150)
            ++length;
          if (FLengths.empty() || FLengths.back() != length) FLengths.push_back(length);
          free(reply);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    xcb_disconnect(x);
  }

  const std::atomic<std::uint32_t>& FWindow;
  std::atomic<bool> FStop{false};
  std::vector<int> FLengths;
  std::thread FThread;
};

class SplashTest : public GuiTest {};

TEST_F(SplashTest, ShowsTheCatalogThenThePicturesDoneWithAMovingBar) {
  const int n = 5;
  std::vector<TScriptStep> script;
  std::string catalog;
  for (int i = 0; i < n; ++i) catalog += "Game " + std::to_string(i) + " - g" + std::to_string(i) + ".swf\r\n";
  script.push_back({.Reply = Ok(catalog), .DelayMs = 200});
  for (int i = 0; i < n; ++i) script.push_back({.Reply = Ok("jpeg"), .DelayMs = 200}); // well above the splash's paint interval
  script.push_back({.Reply = Ok(test::DefaultVersionFile)}); // the version check after the pictures
  TScriptedServer server(script);

  TSplashRecorder recorder;
  TBarWatcher watcher(recorder.Window);
  TMainForm* form = StartPlayer("127.0.0.1:" + std::to_string(server.Port()));
  recorder.Sample();
  const std::vector<int> onScreen = watcher.Lengths();

  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  EXPECT_EQ(form->ListBox->Count(), n);
  EXPECT_FALSE(recorder.MainShownEarly);
  EXPECT_FALSE(SplashForm->IsShown());
  EXPECT_TRUE(form->IsShown());

  const std::vector<std::pair<std::string, int>> expected = {
      {"Loading the game catalog...", 0}, {"Loading pictures: 0 of 5", 0},   {"Loading pictures: 1 of 5", 52},
      {"Loading pictures: 2 of 5", 104},  {"Loading pictures: 3 of 5", 156}, {"Loading pictures: 4 of 5", 208},
      {"Loading pictures: 5 of 5", 261}};
  EXPECT_EQ(recorder.Painted, expected);
  // Each state stays 200 ms on the screen: the watcher sees the bar grow
  // through them (the last may be hidden before it looks).
  std::vector<int> seen;
  for (const int length : onScreen)
    if (length > 0 && (seen.empty() || length > seen.back())) seen.push_back(length);
  ASSERT_GE(seen.size(), 4u) << testing::PrintToString(onScreen);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(seen[i], 52 * (int(i) + 1), 4) << testing::PrintToString(onScreen);
  EXPECT_EQ(onScreen.front(), 0);
}

TEST_F(SplashTest, APauseOfTheServerShowsThePicturesThatCameBeforeIt) {
  // Four pictures come at once, within the paint interval, then the server
  // keeps the fifth back: the splash must not go on saying 0 of 5 meanwhile.
  const int n = 5;
  std::vector<TScriptStep> script;
  std::string catalog;
  for (int i = 0; i < n; ++i) catalog += "Game " + std::to_string(i) + " - g" + std::to_string(i) + ".swf\r\n";
  script.push_back({.Reply = Ok(catalog)});
  for (int i = 0; i < n - 1; ++i) script.push_back({.Reply = Ok("jpeg")});
  script.push_back({.Reply = Ok("jpeg"), .DelayMs = 600});
  script.push_back({.Reply = Ok(test::DefaultVersionFile)});
  TScriptedServer server(script);

  TSplashRecorder recorder;
  TMainForm* form = StartPlayer("127.0.0.1:" + std::to_string(server.Port()));
  recorder.Sample();

  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  EXPECT_EQ(form->ListBox->Count(), n);
  ASSERT_GE(recorder.Painted.size(), 2u);
  const std::pair<std::string, int> beforeLast = recorder.Painted[recorder.Painted.size() - 2];
  EXPECT_EQ(beforeLast, std::make_pair(std::string("Loading pictures: 4 of 5"), 208)) << testing::PrintToString(recorder.Painted);
  EXPECT_EQ(recorder.Painted.back(), std::make_pair(std::string("Loading pictures: 5 of 5"), 261));
}

} // namespace
} // namespace ostrel::test
