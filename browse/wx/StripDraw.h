#pragma once

#include <string>
#include <wx/colour.h>

class wxDC;

namespace ostrel {

class TCatalog;
class TThumbnails;

// What the strip shows: the catalog list in its current order, the selected
// row (-1 for none) and the cache folder.
struct TStripContent {
  const TCatalog& Info;
  int Selected;
  const std::string& TempPath;
};

// The selection frame's colour.
const wxColour& FrameColour();

// Draws a cell's 2-pixel frame in `colour`.
void DrawFrame(wxDC& dc, int cell, const wxColour& colour);

// Draws, in catalog order, each cell that reaches into the pixel columns
// [left, right): the selected cell's frame, then its picture at its own size.
// A picture that can't be read or decoded leaves its cell empty.
void DrawStrip(wxDC& dc, const TStripContent& content, TThumbnails& thumbnails, int left, int right);

} // namespace ostrel
