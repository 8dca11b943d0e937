#include "app/Program.h"

#include "app/Splash.h"
#include "browse/wx/Hint.h"
#include "play/wx/Progress.h"

#include <wx/app.h>

namespace ostrel {

void CreateWindowSet(const TMainFormOptions& options) {
  PrepareSplashPicture();
  new TMainForm(options);
}

void CreatePopupWindows() {
  TMainForm* main = MainForm;
  if (!main || ProgressForm) return;
  ProgressForm = new TProgressForm(main, main->ScrollBox, [main] { main->Start(); });
  HintForm = new THintForm(main, *main->FThumbnails);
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
  // Nothing needs the pause or the popup before the player can click: they
  // are made once the event loop runs, off the way to the first frame.
  wxTheApp->CallAfter([] { CreatePopupWindows(); });
}

} // namespace ostrel
