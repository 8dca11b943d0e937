// The game list's row handlers of the main window.
#include "app/Main.h"

#include "browse/wx/GameList.h"

#include <algorithm>
#include <wx/dc.h>
#include <wx/settings.h>

namespace ostrel {

// 20, or more where the list's font needs it: the text stands 2 pixels below the row's top.
void TMainForm::ListBoxMeasureItem(int, int& height) { height = std::max(20, ListBox->CharHeight() + 2); }

void TMainForm::ListBoxDrawItem(wxDC& dc, int index, const wxRect& rect) {
  const bool selected = ListBox->IsSelected(static_cast<size_t>(index));
  const wxColour back = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : ListBox->GetBackgroundColour();
  dc.SetBrush(wxBrush(back));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  // x = 2 from the list's own left edge, not from the row's.
  if (FIcon.IsOk()) dc.DrawIcon(FIcon, 2, rect.GetTop() + 2);
  dc.SetFont(ListBox->GetFont());
  dc.SetTextForeground(selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : ListBox->GetForegroundColour());
  dc.SetTextBackground(back);
  dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
  dc.DrawText(ListBox->Text(index), rect.GetLeft() + 20, rect.GetTop() + 2);
}

} // namespace ostrel
