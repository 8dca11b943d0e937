// The main window's part of the self-update: start-up steps 10, 11 and 14.
// The update window's bar follows the download through the updater.
#include "app/Main.h"

#include "update/wx/UpdateForm.h"

namespace ostrel {

void TMainForm::FetchVersion() {
  FUpdater.DeleteLeftover();   // 10
  FUpdater.FetchVersionFile(); // 11
}

void TMainForm::InstallUpdateIfDue() {
  TUpdateWindow window(this);
  // A refusal shows no box; the updater's log line says why.
  FUpdater.UpdateIfDue(window); // 14
}

bool TMainForm::EndsAfterStartUp() const { return FUpdater.Replaced(); }

} // namespace ostrel
