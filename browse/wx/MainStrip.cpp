// The thumbnail strip's handlers of the main window.
#include "app/Main.h"

#include "browse/Strip.h"
#include "browse/wx/GameList.h"
#include "browse/wx/ScrollBox.h"
#include "browse/wx/StripDraw.h"
#include "browse/wx/Thumbnails.h"

#include <wx/dcclient.h>

namespace ostrel {

void TMainForm::PaintBoxPaint(wxPaintEvent&) {
  wxPaintDC dc(PaintBox);
  // Watching a folder of many files takes the system a while: it waits for
  // the end of this paint, and until then the files' statuses are looked at.
  if (!FThumbnails->WatchBegun()) PaintBox->CallAfter([this] { FThumbnails->Watch(FTempPath); });
  // Only the cells the update region touches: a paint costs what is in view.
  const wxRect update = PaintBox->GetUpdateRegion().GetBox();
  const int origin = ScrollBox->FirstColumn();
  DrawStrip(dc, {FInfo, ListBox->Selected(), FTempPath, ScrollBox->Cells()}, *FThumbnails, origin + update.GetLeft(),
            origin + update.GetRight() + 1, origin);
  // After every cell is drawn; the error box itself waits for the paint's end.
  FThumbnails->RaiseFailures();
}

void TMainForm::ListBoxClick() {
  const int selected = ListBox->Selected();
  {
    // Straight onto the strip, over the pictures; out of view there is nothing to draw on.
    wxClientDC dc(PaintBox);
    const TCellRange cells = CellsTouching(ScrollBox->FirstColumn(), ScrollBox->LastColumn(), FInfo.Count(), 0);
    for (int i = cells.First; i < cells.Last; ++i)
      DrawFrame(dc, i, i == selected ? FrameColour() : ScrollBox->GetBackgroundColour(), ScrollBox->FirstColumn());
  }
  const int position = ScrollBox->GetViewStart().x;
  const int target = ScrollForSelection(selected, position, ScrollBox->GetSize().x, ScrollBox->Maximum());
  if (target != position) ScrollBox->Scroll(target, -1);
}

void TMainForm::PaintBoxMouseDown(wxMouseEvent& event) {
  event.Skip();
  // Set by code: the list raises no selection event of its own.
  const int cell = CellAt(ScrollBox->StripX(event.GetX()), ListBox->Count());
  if (cell != NoCell) ListBox->SetSelection(cell);
  ListBoxClick();
}

void TMainForm::PaintBoxMouseMove(wxMouseEvent& event) {
  event.Skip();
  const int cell = CellAt(ScrollBox->StripX(event.GetX()), ListBox->Count());
  if (cell == NoCell) return;
  const wxString& name = ListBox->Text(cell);
  if (name == PaintBox->GetToolTipText()) return;
  PaintBox->UnsetToolTip();
  PaintBox->SetToolTip(name);
}

} // namespace ostrel
