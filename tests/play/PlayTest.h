#pragma once

#include "tests/app/GuiTest.h"
#include "tests/support/Nginx.h"

#include <memory>
#include <string>
#include <wx/event.h>
#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWebView;
class wxWindow;

namespace ostrel {
class TMainForm;
}

namespace ostrel::test {

// The player against a content server and a separate partner server, on the
// test display with its window manager, driven with real mouse and keyboard input.
class PlayTest : public GuiTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The content: the catalog, its thumbnails and the advertisement page.
  void Publish(const std::string& catalog);
  // Program entry against our servers; waits until the main window is on the screen and active.
  TMainForm* StartGame(const std::string& partnerHost = "");

  // A real double click at `point` of `window`'s client area.
  void DoubleClick(wxWindow* window, wxPoint point);
  void Click(wxWindow* window, wxPoint point);
  // The number of times the browser (not our HTTP client) asked `server` for `request`.
  static int BrowserRequests(const TNginx& server, const std::string& request);
  bool WaitForBrowserRequest(const TNginx& server, const std::string& request, int count = 1);
  // Waits for the browser's load event of an address that contains `part`.
  bool WaitForLoaded(wxWebView* browser, const std::string& part);
  // Where the window manager stacks `window`: higher is more on top; -1 when not at all.
  static int StackPosition(wxTopLevelWindow* window);
  // The pause's ticks come from the test. The window's own timer goes on
  // running from the start of the player, but its ticks only count FRealTicks.
  void TickPause(int times);

  TNginx FContent, FPartner;
  TMainForm* FForm = nullptr;
  wxEvtHandler FRealTickSink;
  int FRealTicks = 0;
};

} // namespace ostrel::test
