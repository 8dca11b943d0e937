#pragma once

#include <string>
#include <wx/colour.h>

class wxDC;

namespace ostrel {

class TCatalog;
class TCellPaths;
class TThumbnails;

// What the strip shows: the catalog list in its current order, the selected
// row (-1 for none), the cache folder and each cell's cache path.
struct TStripContent {
  const TCatalog& Info;
  int Selected;
  const std::string& TempPath;
  TCellPaths& Cells;
};

// The selection frame's colour.
const wxColour& FrameColour();

// Strip coordinates become the drawing surface's by subtracting `origin`,
// the strip x of the surface's first column.

// Draws a cell's 2-pixel frame in `colour`.
void DrawFrame(wxDC& dc, int cell, const wxColour& colour, int origin);

// Draws, in catalog order, each cell that reaches into the strip's pixel
// columns [left, right): the selected cell's frame, then its picture at its
// own size. A picture that can't be read or decoded leaves its cell empty.
void DrawStrip(wxDC& dc, const TStripContent& content, TThumbnails& thumbnails, int left, int right, int origin);

} // namespace ostrel
