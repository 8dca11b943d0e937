// Program entry: the window set, then the event loop with the main window shown.
#include "app/Application.h"
#include "app/Program.h"

#include <cstdio>
#include <cstring>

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
  // Answered before the toolkit starts, so it needs no display; every other
  // argument is ignored.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) return std::fputs("OstrelGamePlayer " OSTREL_VERSION "\n", stdout) < 0 ? 1 : 0;
  return wxEntry(argc, argv);
}
