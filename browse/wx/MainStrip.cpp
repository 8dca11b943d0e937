// The thumbnail strip's handlers of the main window.
#include "app/Main.h"

#include "browse/Strip.h"
#include "browse/wx/GameList.h"
#include "browse/wx/StripDraw.h"
#include "browse/wx/Thumbnails.h"

#include <wx/dcclient.h>

namespace ostrel {

namespace {

// The pixel columns of the strip that the scroll box shows.
std::pair<int, int> VisibleColumns(const wxWindow* strip, const wxWindow* box) {
  const int left = -strip->GetPosition().x;
  return {left, left + box->GetClientSize().x};
}

} // namespace

void TMainForm::PaintBoxPaint(wxPaintEvent&) {
  wxPaintDC dc(PaintBox);
  // Only the cells the update region touches: a paint costs what is in view.
  const wxRect update = PaintBox->GetUpdateRegion().GetBox();
  DrawStrip(dc, {FInfo, ListBox->Selected(), FTempPath}, *FThumbnails, update.GetLeft(), update.GetRight() + 1);
  // After every cell is drawn; the error box itself waits for the paint's end.
  FThumbnails->RaiseFailures();
}

void TMainForm::ListBoxClick() {
  const int selected = ListBox->Selected();
  {
    // Straight onto the strip, over the pictures; out of view there is nothing to draw on.
    wxClientDC dc(PaintBox);
    const auto [left, right] = VisibleColumns(PaintBox, ScrollBox);
    const TCellRange cells = CellsTouching(left, right, FInfo.Count(), 0);
    for (int i = cells.First; i < cells.Last; ++i)
      DrawFrame(dc, i, i == selected ? FrameColour() : ScrollBox->GetBackgroundColour());
  }
  const int position = ScrollBox->GetViewStart().x;
  const int maximum = ScrollBox->GetVirtualSize().x - ScrollBox->GetClientSize().x;
  const int target = ScrollForSelection(selected, position, ScrollBox->GetSize().x, maximum);
  if (target != position) ScrollBox->Scroll(target, -1);
}

void TMainForm::PaintBoxMouseDown(wxMouseEvent& event) {
  event.Skip();
  // Set by code: the list raises no selection event of its own.
  const int cell = CellAt(event.GetX(), ListBox->Count());
  if (cell != NoCell) ListBox->SetSelection(cell);
  ListBoxClick();
}

void TMainForm::PaintBoxMouseMove(wxMouseEvent& event) {
  event.Skip();
  const int cell = CellAt(event.GetX(), ListBox->Count());
  if (cell == NoCell) return;
  const wxString& name = ListBox->Text(cell);
  if (name == PaintBox->GetToolTipText()) return;
  PaintBox->UnsetToolTip();
  PaintBox->SetToolTip(name);
}

} // namespace ostrel
