// The preview popup's handlers of the main window: hover slots and timers.
#include "app/Main.h"

#include "browse/Hover.h"
#include "browse/wx/GameList.h"
#include "browse/wx/Hint.h"
#include "catalog/Entry.h"

#include <wx/utils.h>

namespace ostrel {

namespace {

// The list's rows all have the height its font asks for.
int RowHeight(TMainForm& form) {
  int height = 0;
  form.ListBoxMeasureItem(0, height);
  return height;
}

} // namespace

void TMainForm::ListBoxMouseEnter(wxMouseEvent& event) {
  event.Skip();
  FItem = NoItem; // the first movement enters a new slot
}

void TMainForm::ListBoxMouseMove(wxMouseEvent& event) {
  event.Skip();
  if (HoverMove(FItem, event.GetY(), RowHeight(*this)) != THoverStep::HideAndWait) return;
  HideHintTimerTimer();
  ShowHintTimer.Stop();
  ShowHintTimer.StartOnce(ShowHintDelayMs);
}

void TMainForm::ListBoxMouseLeave(wxMouseEvent& event) {
  event.Skip();
  ShowHintTimer.Stop();
  HideHintTimerTimer();
}

void TMainForm::ShowHintTimerTimer() {
  ShowHintTimer.Stop();
  if (!HintForm) return; // made once the event loop runs
  // The row under the pointer now, not the slot that started the wait.
  const wxPoint pointer = wxGetMousePosition();
  const wxPoint client = ListBox->ScreenToClient(pointer);
  const TPopupPlan plan = PlanPopup(pointer.x, pointer.y, client.y, static_cast<int>(ListBox->GetVisibleRowsBegin()),
                                   ListBox->Count(), RowHeight(*this));
  HintForm->Move(plan.Left, plan.Top);
  if (plan.Row == NoRow) return;
  const std::string& name = ListBox->Utf8Text(plan.Row);
  HintForm->SetFileName(wxString::FromUTF8(CachePath(FTempPath, FInfo.Value(name))));
  HintForm->ShowAndRaise();
  HideHintTimer.StartOnce(HideHintDelayMs);
}

void TMainForm::HideHintTimerTimer() {
  HideHintTimer.Stop();
  if (HintForm) HintForm->Hide();
}

} // namespace ostrel
