// The program's own start-up, against a content host given on the command
// line, printing the wall clock (ns since the epoch) once the first paint of
// the shown main window is done, then ending; with "stay" it keeps running on
// the advertisement (for idle CPU and memory) and also prints the browser's size;
// "pause" does the same after a double click on the list, in the pause.
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/FirstFrame.h"
#include "browse/wx/GameList.h"

#include <wx/webview.h>

#include <chrono>
#include <cstdio>

namespace ostrel {

class TStartupBench : public TApplication {
public:
  bool OnInit() override {
    if (argc < 2) {
      std::fputs("usage: startup_bench HOST:PORT [stay|pause]\n", stderr);
      return false;
    }
    const bool pause = argc > 2 && argv[2] == "pause";
    const bool stay = pause || (argc > 2 && argv[2] == "stay");
    InitApplication();
    // No modal box in a timing run; the error's log line is on stderr already.
    ErrorBoxFunction() = [](const wxString&, const wxString&, const wxString&) {};
    CreateWindowSet({argv[1].ToStdString(), argv[1].ToStdString(), {}});
    OnFirstFrame(*MainForm, [this, stay, pause] {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("%lld %d\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                  MainForm->ListBox->Count());
      std::fflush(stdout);
      if (!stay) {
        CallAfter([] { MainForm->Close(true); });
        return;
      }
      // The browser's size, and again whenever the layout changes it.
      const auto printSize = [] {
        const wxSize size = MainForm->WebBrowser->GetSize();
        std::printf("view %d %d\n", size.x, size.y);
        std::fflush(stdout);
      };
      printSize();
      MainForm->WebBrowser->Bind(wxEVT_SIZE, [printSize](wxSizeEvent& sized) {
        sized.Skip();
        printSize();
      });
      if (pause)
        CallAfter([] {
          wxMouseEvent click(wxEVT_LEFT_DCLICK);
          MainForm->ListBoxDblClick(click);
        });
    });
    ShowMainWindow();
    return true;
  }
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TStartupBench);
