#include "browse/wx/StripDraw.h"

#include "browse/CellPaths.h"
#include "browse/Strip.h"
#include "browse/wx/Thumbnails.h"
#include "catalog/Catalog.h"

#include <wx/dc.h>

namespace ostrel {

const wxColour& FrameColour() {
  static const wxColour blue(0, 0, 255);
  return blue;
}

void DrawFrame(wxDC& dc, int cell, const wxColour& colour, int origin) {
  // Four bars rather than a stroked outline: exactly the frame's pixels,
  // whatever the toolkit does with the half pixels of a wide pen.
  TStripRect r = CellFrame(cell);
  r.Left -= origin;
  r.Right -= origin;
  const int w = r.Right - r.Left, h = r.Bottom - r.Top, pen = StripFramePen;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(r.Left, r.Top, w, pen);
  dc.DrawRectangle(r.Left, r.Bottom - pen, w, pen);
  dc.DrawRectangle(r.Left, r.Top, pen, h);
  dc.DrawRectangle(r.Right - pen, r.Top, pen, h);
}

void DrawStrip(wxDC& dc, const TStripContent& content, TThumbnails& thumbnails, int left, int right, int origin) {
  const TCellRange cells = CellsTouching(left, right, content.Info.Count(), thumbnails.WidestPicture());
  for (int i = cells.First; i < cells.Last; ++i) {
    const std::string& path = content.Cells.Path(content.Info, content.TempPath, i);
    // The frame first: a picture larger than the frame's inside covers it.
    if (i == content.Selected) DrawFrame(dc, i, FrameColour(), origin);
    if (const wxBitmap* picture = thumbnails.Get(path)) {
      const TStripPoint at = PictureOrigin(i);
      dc.DrawBitmap(*picture, at.X - origin, at.Y);
    }
  }
}

} // namespace ostrel
