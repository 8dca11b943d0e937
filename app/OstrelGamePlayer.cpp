// Program entry: the window set, then the event loop with the main window shown.
#include "app/Application.h"
#include "app/Program.h"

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

wxIMPLEMENT_APP(ostrel::TOstrelGamePlayer);
