// The program's own start-up, against a content host given on the command
// line, printing the wall clock (ns since the epoch) at the first paint of
// the shown main window, then ending.
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Program.h"
#include "browse/wx/GameList.h"

#include <chrono>
#include <cstdio>

namespace ostrel {

class TStartupBench : public TApplication {
public:
  bool OnInit() override {
    if (argc < 2) {
      std::fputs("usage: startup_bench HOST:PORT\n", stderr);
      return false;
    }
    InitApplication();
    // No modal box in a timing run; the error's log line is on stderr already.
    ErrorBoxFunction() = [](const wxString&, const wxString&, const wxString&) {};
    CreateWindowSet({argv[1].ToStdString(), argv[1].ToStdString(), {}});
    MainForm->ListBox->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      event.Skip();
      if (FReported) return;
      FReported = true;
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("%lld %d\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                  MainForm->ListBox->Count());
      std::fflush(stdout);
      CallAfter([] { MainForm->Close(true); });
    });
    ShowMainWindow();
    return true;
  }

private:
  bool FReported = false;
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TStartupBench);
