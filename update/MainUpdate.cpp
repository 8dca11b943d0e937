// The main window's part of the self-update: start-up steps 10, 11 and 14,
// and the HTTP client's transfer events, which move the update window's bar.
#include "app/Main.h"

#include "update/Update.h"

#include <wx/app.h>
#include <wx/gauge.h>

namespace ostrel {

namespace {

class TUpdateWindow : public IUpdateView {
public:
  explicit TUpdateWindow(wxWindow* parent) : FParent(parent) {}
  void OpenUpdateWindow() override {
    UpdateForm = new TUpdateForm(FParent);
    UpdateForm->Show();
  }
  void CloseUpdateWindow() override { delete UpdateForm; } // its destructor clears UpdateForm

private:
  wxWindow* FParent;
};

} // namespace

void TMainForm::FetchVersion() {
  FUpdater.DeleteLeftover();   // 10
  FUpdater.FetchVersionFile(); // 11
}

void TMainForm::InstallUpdateIfDue() {
  TUpdateWindow window(this);
  FUpdater.UpdateIfDue(window); // 14
}

bool TMainForm::EndsAfterStartUp() const { return FUpdater.Replaced(); }

void TMainForm::IdHTTPWorkBegin(std::int64_t expected) {
  if (!UpdateForm) return;
  FUpdateProgress.Begin(expected);
  UpdateForm->ProgressBar->SetRange(FUpdateProgress.Range());
}

void TMainForm::IdHTTPWork(std::int64_t received) {
  if (!UpdateForm) return;
  if (FUpdateProgress.Range() > 0)
    UpdateForm->ProgressBar->SetValue(FUpdateProgress.Position(received));
  else
    UpdateForm->ProgressBar->Pulse(); // no size was announced
  // The only place start-up lets messages through: the window repaints.
  wxTheApp->Yield(true);
}

void TMainForm::IdHTTPWorkEnd() { delete UpdateForm; }

} // namespace ostrel
