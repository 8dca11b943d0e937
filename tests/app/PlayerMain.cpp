// The program's own entry against a content host given on the command line,
// for tests that start it as its user would, one process a start. Error
// boxes go to standard error. On standard output: "shown" once the main
// window has been painted, and "place X Y WIDTH HEIGHT MAXIMIZED" after
// each move or resize has reached the window.
#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "tests/app/TestPlayer.h"

#include <cstdio>

namespace ostrel {

class TTestPlayer : public TTestPlayerApp {
public:
  bool OnInit() override {
    if (!StartWindowSet("test_player")) return false;
    MainForm->ListBox->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      event.Skip();
      if (FShown) return;
      FShown = true;
      // After the events that came with the first showing.
      CallAfter([] {
        std::puts("shown");
        std::fflush(stdout);
      });
    });
    const auto report = [this](wxEvent& event) {
      event.Skip();
      if (FReportPending) return;
      FReportPending = true;
      CallAfter([this] {
        FReportPending = false;
        const wxPoint p = MainForm->GetPosition();
        const wxSize s = MainForm->GetClientSize();
        std::printf("place %d %d %d %d %d\n", p.x, p.y, s.x, s.y, MainForm->IsMaximized() ? 1 : 0);
        std::fflush(stdout);
      });
    };
    MainForm->Bind(wxEVT_SIZE, report);
    MainForm->Bind(wxEVT_MOVE, report);
    ShowMainWindow();
    return true;
  }

private:
  bool FShown = false;
  bool FReportPending = false;
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TTestPlayer);
