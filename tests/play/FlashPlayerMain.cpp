// The program's own entry against a content host given on the command line,
// which starts the first game as soon as its window is up, as the end of a
// pause does: for tests of a program whose game is still loading. Error
// boxes go to standard error.
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Program.h"
#include "browse/wx/GameList.h"

#include <cstdio>

namespace ostrel {

class TFlashTestPlayer : public TApplication {
public:
  bool OnInit() override {
    if (argc < 2) {
      std::fputs("usage: flash_test_player HOST:PORT\n", stderr);
      return false;
    }
    InitApplication();
    ErrorBoxFunction() = [](const wxString& text, const wxString&, const wxString&) {
      std::fprintf(stderr, "error box: %s\n", text.utf8_str().data());
    };
    CreateWindowSet({argv[1].ToStdString(), argv[1].ToStdString(), {}});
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
