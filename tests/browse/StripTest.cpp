#include "browse/Strip.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(StripTest, CellGeometry) {
  EXPECT_EQ(StripWidth(10), 1205);
  EXPECT_EQ(StripWidth(3), 365);
  EXPECT_EQ(StripWidth(0), 5);
  EXPECT_EQ(PictureOrigin(0), (TStripPoint{5, 5}));
  EXPECT_EQ(PictureOrigin(9), (TStripPoint{1085, 5}));
  // Right and bottom exclusive: cell 9's frame covers x = 1083 ... 1202.
  EXPECT_EQ(CellFrame(9), (TStripRect{1083, 3, 1203, 124}));
}

TEST(StripTest, CellUnderThePointer) {
  const struct {
    int X, Cells, Cell;
  } cases[] = {
      {0, 10, 0},     {119, 10, 0},      {120, 10, 1},     {1199, 10, 9},
      {1200, 10, NoCell}, // the end margin
      {1204, 10, NoCell}, {5000, 10, NoCell}, {-1, 10, NoCell}, {0, 0, NoCell},
  };
  for (const auto& c : cases) EXPECT_EQ(CellAt(c.X, c.Cells), c.Cell) << c.X;
}

TEST(StripTest, CellsAnUpdateRegionTouches) {
  const struct {
    int Left, Right, Cells, Widest;
    TCellRange Range;
  } cases[] = {
      {0, 1205, 10, 110, {0, 10}},     // everything
      {0, 624, 1000, 110, {0, 6}},     // the visible part at the start
      {605, 1229, 1000, 110, {5, 11}}, // cell 4's frame ends at x = 602
      {123, 124, 10, 110, {1, 2}},     // cell 0's frame ends at 122
      {122, 123, 10, 110, {0, 1}},     // ... and cell 1's begins at 123
      {1200, 1205, 10, 110, {9, 10}},  // the end margin: the last frame's right edge
      {240, 360, 10, 400, {0, 3}},     // a 400-pixel picture of cell 0 reaches x = 404
      {0, 0, 10, 110, {0, 0}},
      {100, 200, 0, 110, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(CellsTouching(c.Left, c.Right, c.Cells, c.Widest), c.Range) << c.Left << ".." << c.Right;
}

TEST(StripTest, ScrollCheck) {
  constexpr int Box = 624, Max = 1000 * 120 + 5 + 3 - 620;
  const struct {
    int Selected, Position, Maximum, Result;
  } cases[] = {
      {0, 0, Max, 0},   {4, 0, Max, 0}, // v = 485 <= 0 + 624 - 120
      {5, 0, Max, 605}, // v = 605 > 504
      {5, 0, 300, 300}, // ... or the maximum when that is smaller
      {0, 605, Max, 5}, // v = 5 < 605
      {-1, 605, Max, 0}, // no selection: v = -115, back to the start
      {6, 605, Max, 605}, {9, 605, Max, 605}, {10, 605, Max, 1205},
  };
  for (const auto& c : cases) EXPECT_EQ(ScrollForSelection(c.Selected, c.Position, Box, c.Maximum), c.Result) << c.Selected;
}

TEST(StripTest, TheViewIsThePartOfTheStripInView) {
  const struct {
    int Position, Client, Strip;
    TStripView View;
  } cases[] = {
      {0, 624, 365, {3, 365, 0}},         // a short strip, all in view from x = 3 of the box
      {0, 624, 620, {3, 620, 0}},         // the form's own width
      {0, 620, 1205, {3, 617, 0}},        // cut at the box's right edge
      {2, 620, 1205, {1, 619, 0}},        // the 3 pixels left of the strip scroll away first
      {3, 620, 1205, {0, 620, 0}},
      {588, 620, 1205, {0, 620, 585}},    // the end: the last column, 1204, is the box's last
      {12'000'008 - 620, 620, 12'000'005, {0, 620, 11'999'385}}, // 100,000 cells
  };
  for (const auto& c : cases) EXPECT_EQ(StripView(c.Position, c.Client, c.Strip), c.View) << c.Position << " " << c.Strip;
  // Cell under a view pixel: the cell geometry of the whole strip.
  const TStripView end = StripView(120'000'008 - 620, 620, 120'000'005);
  EXPECT_EQ(CellAt(end.Origin + 619 - 5, 1'000'000), 999'999);
}

TEST(StripTest, AWheelNotchMovesOneCell) {
  constexpr int Max = 5000;
  const struct {
    int Position, Rotation;
    bool Horizontal;
    int Result;
  } cases[] = {
      {0, -120, false, 120},  // down: on towards the end
      {600, 120, false, 480}, // up: back
      {0, 120, true, 120},    // right: on
      {600, -120, true, 480}, // left: back
      {0, -360, false, 360},  // three notches at once
      {0, -30, false, 30},    // a quarter notch of a smooth wheel
      {60, 120, false, 0},    {4950, -120, false, Max}, // kept within the strip
  };
  for (const auto& c : cases) EXPECT_EQ(WheelScroll(c.Position, c.Rotation, 120, c.Horizontal, Max), c.Result) << c.Rotation;
  EXPECT_EQ(WheelScroll(100, -120, 0, false, Max), 100); // no notch size: no move
}

} // namespace
} // namespace ostrel
