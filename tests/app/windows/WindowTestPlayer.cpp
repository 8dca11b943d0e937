// The program's own entry against a content host given on the command line,
// for the window test of the Windows build (check-window, under wine). Error
// boxes go to standard error. Once the list and the strip have been painted,
// standard output tells what the test compares with the screen, in screen
// pixels:
//   row I X Y NAME   list row I's top-left corner and its text
//   cell I X Y       the top-left corner of cell I's picture in the strip
//   shown
#include "app/Main.h"
#include "browse/Strip.h"
#include "browse/wx/GameList.h"
#include "browse/wx/ScrollBox.h"
#include "tests/app/TestPlayer.h"

#include <cstdio>

namespace ostrel {

class TWindowTestPlayer : public TTestPlayerApp {
public:
  bool OnInit() override {
    if (!StartWindowSet("window_test_player")) return false;
    const auto painted = [this](bool& flag) {
      return [this, &flag](wxPaintEvent& event) {
        event.Skip();
        flag = true;
        if (FListPainted && FStripPainted && !FReported) {
          FReported = true;
          CallAfter([] { Report(); }); // after the events that came with the first showing
        }
      };
    };
    MainForm->ListBox->Bind(wxEVT_PAINT, painted(FListPainted));
    MainForm->PaintBox->Bind(wxEVT_PAINT, painted(FStripPainted));
    ShowMainWindow();
    return true;
  }

private:
  static void Report() {
    TGameListBox& list = *MainForm->ListBox;
    for (int row = 0; row < list.Count(); ++row) {
      const wxPoint p = list.ClientToScreen(list.GetItemRect(row).GetTopLeft());
      std::printf("row %d %d %d %s\n", row, p.x, p.y, list.Text(row).utf8_str().data());
    }
    const TScrollBox& strip = *MainForm->ScrollBox;
    for (int cell = 0; cell * StripCellWidth + StripEndMargin < strip.StripWidth(); ++cell) {
      const TStripPoint origin = PictureOrigin(cell);
      const wxPoint p = MainForm->PaintBox->ClientToScreen(wxPoint(strip.PaintBoxX(origin.X), origin.Y));
      std::printf("cell %d %d %d\n", cell, p.x, p.y);
    }
    std::puts("shown");
    std::fflush(stdout);
  }

  bool FListPainted = false;
  bool FStripPainted = false;
  bool FReported = false;
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TWindowTestPlayer);
