// The main window's part of the self-update: start-up steps 10, 11 and 14,
// and the HTTP client's transfer events, which move the update window's bar.
#include "app/Main.h"

#include "update/wx/UpdateForm.h"

namespace ostrel {

namespace {

class TUpdateWindow : public IUpdateView {
public:
  explicit TUpdateWindow(wxWindow* parent) : FParent(parent) {}
  void OpenUpdateWindow() override {
    UpdateForm = new TUpdateForm(FParent);
    UpdateForm->Show();
  }
  void CloseUpdateWindow() override { UpdateFormWorkEnd(); }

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
  // A refusal shows no box; the updater's log line says why.
  FUpdater.UpdateIfDue(window); // 14
}

bool TMainForm::EndsAfterStartUp() const { return FUpdater.Replaced(); }

void TMainForm::IdHTTPWorkBegin(std::int64_t expected) { UpdateFormWorkBegin(FUpdateProgress, expected); }
void TMainForm::IdHTTPWork(std::int64_t received) { UpdateFormWork(FUpdateProgress, received); }
void TMainForm::IdHTTPWorkEnd() { UpdateFormWorkEnd(); }

} // namespace ostrel
