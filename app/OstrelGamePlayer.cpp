// Program entry: the window set, then the event loop with the main window shown.
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "base/Log.h"

namespace ostrel {

class TOstrelGamePlayer : public TApplication {
public:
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
  if (const auto error = ostrel::DisplayError()) {
    ostrel::LogError(*error);
    return 1;
  }
  return wxEntry(argc, argv);
}
