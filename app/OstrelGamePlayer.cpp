// Program entry: the window set, then the event loop with the main window shown.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "base/Log.h"

#include <wx/log.h>

namespace ostrel {

class TOstrelGamePlayer : public TApplication {
public:
  // The toolkit opens the display here. Without one it would complain in
  // its own words; the program says it in one line of its log instead.
  bool Initialize(int& argc, wxChar** argv) override {
    bool started;
    {
      const wxLogNull quiet;
      started = TApplication::Initialize(argc, argv);
    }
    if (!started) LogError(DisplayError());
    return started;
  }

  bool OnInit() override {
    InitApplication();
    CreateWindowSet({OSTREL_CONTENT_HOST, OSTREL_PARTNER_HOST, {}});
    ShowMainWindow();
    return true;
  }
};

} // namespace ostrel

wxIMPLEMENT_APP_NO_MAIN(ostrel::TOstrelGamePlayer);

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so they need no display.
  if (const auto status = ostrel::AnswerCommandLine(argc, argv, OSTREL_CONTENT_HOST)) return *status;
  // -1: the toolkit could not start, already told in the log.
  const int status = wxEntry(argc, argv);
  return status < 0 ? 1 : status;
}
