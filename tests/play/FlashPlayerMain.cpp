// The program's own entry against a content host given on the command line,
// which starts the first game as soon as its window is up, as the end of a
// pause does: for tests of a program whose game is still loading. Error
// boxes go to standard error.
#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "tests/app/TestPlayer.h"

#include <cstdio>

namespace ostrel {

class TFlashTestPlayer : public TTestPlayerApp {
public:
  bool OnInit() override {
    if (!StartWindowSet("flash_test_player")) return false;
    MainForm->ListBox->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      event.Skip();
      if (FStarted) return;
      FStarted = true;
      CallAfter([] {
        MainForm->ListBox->SetSelection(0);
        MainForm->Start();
      });
    });
    ShowMainWindow();
    return true;
  }

private:
  bool FStarted = false;
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TFlashTestPlayer);
