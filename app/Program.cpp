#include "app/Program.h"

#include "browse/wx/Hint.h"
#include "play/wx/Progress.h"

#include <wx/app.h>

namespace ostrel {

void CreateWindowSet(const TMainFormOptions& options) {
  new TMainForm(options);
  ProgressForm = new TProgressForm(MainForm);
  HintForm = new THintForm(MainForm, *MainForm->FThumbnails);
}

void ShowMainWindow() {
  if (MainForm->EndsAfterStartUp()) {
    // The new version runs in this one's place: end without a window. The
    // loop ends once it runs.
    MainForm->Destroy();
    wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    return;
  }
  wxTheApp->SetTopWindow(MainForm);
  MainForm->Maximize();
  MainForm->Show();
}

} // namespace ostrel
