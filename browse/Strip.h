#pragma once

namespace ostrel {

// The thumbnail strip, in the coordinates of its drawing surface: one cell
// of 120 pixels per catalog entry, then a margin that belongs to no cell.
constexpr int StripCellWidth = 120;
constexpr int StripEndMargin = 5;
constexpr int StripWidth(int entries) { return entries * StripCellWidth + StripEndMargin; }
// The surface sits this far right in the scroll box's scrolled area.
constexpr int StripLeft = 3;
constexpr int StripHeight = 125;
// A frame's pen is this wide.
constexpr int StripFramePen = 2;
constexpr int NoCell = -1;

struct TStripPoint {
  int X = 0, Y = 0;
  bool operator==(const TStripPoint&) const = default;
};

// Right and bottom exclusive, as rectangles are drawn.
struct TStripRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TStripRect&) const = default;
};

// A cell's picture has its top-left corner here, at the picture's own size.
TStripPoint PictureOrigin(int cell);
// The outline of a cell's frame.
TStripRect CellFrame(int cell);

// The cell under x, or NoCell in the end margin and past it.
int CellAt(int x, int cells);

// The cells [First, Last) whose frame or picture may reach into the pixel
// columns [left, right): a frame reaches 3 pixels into the next cell, a
// picture as far as its width, which is at most `widestPicture`.
struct TCellRange {
  int First = 0, Last = 0;
  bool operator==(const TCellRange&) const = default;
};
TCellRange CellsTouching(int left, int right, int cells, int widestPicture);

// The scroll position after the selection changed: the selected cell's
// picture x when it lies left of `position` or less than a cell before the
// right edge of a box `outerWidth` wide, else `position`; kept within
// 0 ... maximum. No selection (-1) scrolls back to the start.
int ScrollForSelection(int selected, int position, int outerWidth, int maximum);

// What a scroll box `clientWidth` pixels wide shows of a strip `stripWidth`
// wide at scroll position `position`: the paint area's left edge and width in
// the box, and the strip x of the paint area's first column. The paint area
// covers exactly the part of the strip in view, so the drawing layer never
// sees a coordinate larger than the box.
struct TStripView {
  int Left = 0, Width = 0, Origin = 0;
  bool operator==(const TStripView&) const = default;
};
TStripView StripView(int position, int clientWidth, int stripWidth);

// The scroll position a wheel turn asks for: a notch (`delta`) of either
// wheel moves one cell; down and right move towards the strip's end. Kept
// within 0 ... maximum.
int WheelScroll(int position, int rotation, int delta, bool horizontal, int maximum);

} // namespace ostrel
