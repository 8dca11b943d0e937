#pragma once

#include "browse/CellPaths.h"
#include "browse/Strip.h"

#include <wx/scrolwin.h>

namespace ostrel {

// The thumbnail strip's scroll box: a horizontal scroll bar, one pixel a
// step, over a strip of any width, and PaintBox, the one window that paints
// the part of the strip in view. The toolkit's coordinates end long before a
// strip of 100,000 cells would, so the strip is never a window of its own
// width: a scroll moves the view, not a window.
class TScrollBox : public wxScrolled<wxWindow> {
public:
  TScrollBox(wxWindow* parent, const wxSize& size);

  wxWindow* PaintBox() const { return FPaintBox; }
  // The drawing surface's width: n x 120 + 5 for n entries.
  int StripWidth() const { return FStripWidth; }
  void SetStripWidth(int width);
  // The largest scroll position.
  int Maximum() const;

  // Strip x of a PaintBox x, and back.
  int StripX(int x) const { return x + FView.Origin; }
  int PaintBoxX(int stripX) const { return stripX - FView.Origin; }
  // The strip's pixel columns in view, [First, Last).
  int FirstColumn() const { return FView.Origin; }
  int LastColumn() const { return FView.Origin + FView.Width; }

  // What the strip draws in each cell, worked out once per cell.
  TCellPaths& Cells() { return FCells; }

  // The scroll bar moved: the view follows, nothing is moved.
  void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

private:
  void UpdateView(int position);
  void BoxSize(wxSizeEvent& event);
  void MouseWheel(wxMouseEvent& event);
  void PaintBoxKeyDown(wxKeyEvent& event);

  wxWindow* FPaintBox;
  int FStripWidth;
  TStripView FView;
  TCellPaths FCells;
};

} // namespace ostrel
