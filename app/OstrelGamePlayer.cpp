// Program entry: the main window (whose creation runs start-up), then the
// advertisement pause and the preview popup, hidden; then the event loop.
#include "app/Application.h"
#include "app/Main.h"
#include "browse/Hint.h"
#include "play/Progress.h"

namespace ostrel {

class TOstrelGamePlayer : public TApplication {
public:
  bool OnInit() override {
    InitApplication();
    new TMainForm({OSTREL_CONTENT_HOST, OSTREL_PARTNER_HOST});
    ProgressForm = new TProgressForm(MainForm);
    HintForm = new THintForm(MainForm);
    SetTopWindow(MainForm); // closing it ends the program
    MainForm->Maximize();
    MainForm->Show();
    return true;
  }
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TOstrelGamePlayer);
