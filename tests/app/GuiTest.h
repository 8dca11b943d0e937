#pragma once

#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/string.h>

namespace ostrel {
class TMainForm;
}

namespace ostrel::test {

// A real JPEG picture of one colour, as a thumbnail on the server.
std::string Jpeg(int width, int height, const wxColour& colour);

// Runs the event loop until `done` holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);

// The bound on waits for what WebKit does: a page load, a request of the
// browser, a script's answer, input reaching a page. Each of these does come,
// and a wait ends as soon as it does; but on a machine whose cores are all
// busy (ctest -j15 on 15 cores is such a machine) the first page of a test
// starts a web process, which can take well over half a minute, and a game
// page compiles Ruffle's wasm on top of that.
inline constexpr int WebTimeoutMs = 120000;

// Runs the event loop until what was queued before the call has been handled.
void RunPendingEvents();

// Sees every event the application handles, before its handlers; none when empty.
std::function<void(wxEvent&)>& EventWatcher();

// Each player under test gets its own HOME, TMPDIR and working directory,
// and its error boxes are captured instead of shown.
class GuiTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The deliverable's program entry, against `contentHost`.
  TMainForm* StartPlayer(const std::string& contentHost);
  void ClosePlayer();

  TTempDir FHome, FTemp, FWork;
  std::vector<std::string> FErrors; // the texts of the error boxes asked for, in UTF-8
  std::vector<std::string> FCaptions;
  std::vector<std::string> FAddresses; // the failed address each box names, or ""
};

} // namespace ostrel::test
