// Wires the game list, the header, the strip and the popup timers to the
// main window's browsing handlers.
#include "app/Main.h"

#include "browse/wx/GameList.h"
#include "browse/wx/ScrollBox.h"
#include "browse/wx/Thumbnails.h"

#include <wx/headerctrl.h>

namespace ostrel {

void TMainForm::BindBrowseHandlers() {
  FThumbnails = std::make_unique<TThumbnails>();
  HeaderControl->Bind(wxEVT_HEADER_CLICK, &TMainForm::HeaderControlSectionClick, this);
  ListBox->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ListBoxClick(); });
  ListBox->Bind(wxEVT_ENTER_WINDOW, &TMainForm::ListBoxMouseEnter, this);
  ListBox->Bind(wxEVT_MOTION, &TMainForm::ListBoxMouseMove, this);
  ListBox->Bind(wxEVT_LEAVE_WINDOW, &TMainForm::ListBoxMouseLeave, this);
  PaintBox->Bind(wxEVT_PAINT, &TMainForm::PaintBoxPaint, this);
  // A press with any button selects.
  for (const wxEventTypeTag<wxMouseEvent>& press : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_AUX1_DOWN, wxEVT_AUX2_DOWN})
    PaintBox->Bind(press, &TMainForm::PaintBoxMouseDown, this);
  PaintBox->Bind(wxEVT_MOTION, &TMainForm::PaintBoxMouseMove, this);
  // Enter on the list or the strip does what a double click does.
  for (wxWindow* window : {static_cast<wxWindow*>(ListBox), PaintBox})
    window->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_NUMPAD_ENTER) return event.Skip();
      wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
      ListBoxDblClick(doubleClick);
    });
  // Each timer ticks to its own handler.
  ShowHintTimer.SetOwner(this, wxWindow::NewControlId());
  HideHintTimer.SetOwner(this, wxWindow::NewControlId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowHintTimerTimer(); }, ShowHintTimer.GetId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { HideHintTimerTimer(); }, HideHintTimer.GetId());
}

} // namespace ostrel
