/*
 * Converts between cell numbers, strip x, box x and scroll positions with integer arithmetic
 * alone. No state is kept, so the functions can be called in any order. Scroll results are clamped
 * to 0 ... maximum, and a negative maximum counts as 0.
 */
#include "browse/Strip.h"

#include <algorithm>

namespace ostrel {

namespace {
constexpr int PictureInset = 5;
constexpr int FrameInset = 3;

// Rounds toward minus infinity, unlike "/".
int FloorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
} // namespace

TStripPoint PictureOrigin(int cell) { return {StripCellWidth * cell + PictureInset, PictureInset}; }

TStripRect CellFrame(int cell) {
  const int left = StripCellWidth * cell + FrameInset;
  return {left, FrameInset, left + StripCellWidth, StripHeight - 1};
}

// The test for x < 0 is needed because "/" truncates: -1 / 120 is 0, which would name the first
// cell.
int CellAt(int x, int cells) {
  const int cell = x / StripCellWidth;
  return x < 0 || cell >= cells ? NoCell : cell;
}

TCellRange CellsTouching(int left, int right, int cells, int widestPicture) {
  if (right <= left || cells <= 0) return {0, 0};
  // Cell i covers [120 i + 3, 120 i + reach).
  const int reach = std::max(FrameInset + StripCellWidth, PictureInset + widestPicture);
  // The smallest i with 120 i + reach > left. With left 100 and reach 125, the floor of -25 / 120
  // is -1, giving cell 0; truncation would give 1 and lose it.
  const int first = std::max(0, FloorDiv(left - reach, StripCellWidth) + 1);
  // One past the largest i with 120 i + 3 < right: right 123 gives 1, right 124 gives 2.
  const int last = std::min(cells, FloorDiv(right - FrameInset - 1, StripCellWidth) + 1);
  return first < last ? TCellRange{first, last} : TCellRange{0, 0};
}

int ScrollForSelection(int selected, int position, int outerWidth, int maximum) {
  // No selection (-1) gives -115, which the clamp below turns into 0.
  const int v = selected * StripCellWidth + PictureInset;
  if (v > position + outerWidth - StripCellWidth || v < position) position = v;
  return std::clamp(position, 0, std::max(0, maximum));
}

TStripView StripView(int position, int clientWidth, int stripWidth) {
  const int left = std::max(0, StripLeft - position);
  const int right = std::min(clientWidth, StripLeft + stripWidth - position);
  return {left, std::max(0, right - left), left + position - StripLeft};
}

int WheelScroll(int position, int rotation, int delta, bool horizontal, int maximum) {
  if (delta <= 0) return position;
  // The vertical wheel turns away from the player (positive) to go back,
  // the horizontal one to the right (positive) to go on.
  const long long pixels = static_cast<long long>(rotation) * StripCellWidth / delta;
  // Multiplied before dividing, so part of a notch still scrolls: rotation 60 of delta 120 is 60
  // pixels.
  const long long target = horizontal ? position + pixels : position - pixels;
  return static_cast<int>(std::clamp<long long>(target, 0, std::max(0, maximum)));
}

} // namespace ostrel
