#include "browse/Hover.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(HoverTest, OnlyEnteringAnotherSlotRestartsTheWait) {
  std::int32_t item = NoItem; // the mouse just entered the list
  EXPECT_EQ(HoverMove(item, 7, 20), THoverStep::HideAndWait);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(HoverMove(item, 19, 20), THoverStep::Nothing);
  EXPECT_EQ(HoverMove(item, 0, 20), THoverStep::Nothing);
  EXPECT_EQ(HoverMove(item, 20, 20), THoverStep::HideAndWait);
  EXPECT_EQ(item, 1);
  EXPECT_EQ(HoverMove(item, 59, 20), THoverStep::HideAndWait);
  EXPECT_EQ(item, 2);
  EXPECT_EQ(HoverMove(item, 21, 20), THoverStep::HideAndWait);
  EXPECT_EQ(item, 1);

  // Rows grown for a big font: a slot is a row, not 20 pixels.
  item = NoItem;
  EXPECT_EQ(HoverMove(item, 25, 26), THoverStep::HideAndWait);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(HoverMove(item, 21, 26), THoverStep::Nothing);
  EXPECT_EQ(HoverMove(item, 26, 26), THoverStep::HideAndWait);
  EXPECT_EQ(item, 1);
}

TEST(HoverTest, PopupPlacementAndTheRowUnderThePointer) {
  const struct {
    int ClientY, TopRow, Rows, Row, RowHeight = 20;
  } cases[] = {
      {0, 0, 5, 0},      {99, 0, 5, 4},
      {100, 0, 5, NoRow}, // below the last row
      {5, 7, 30, 7},      // a list scrolled by 7 rows
      {45, 7, 30, 9},     {45, 28, 30, NoRow},
      {-1, 3, 30, NoRow}, // above the list
      {0, 0, 0, NoRow},
      {99, 0, 5, 3, 26},    {129, 0, 5, 4, 26}, {130, 0, 5, NoRow, 26}, // taller rows
      {30, 7, 30, 8, 26},
  };
  for (const auto& c : cases) {
    const TPopupPlan plan = PlanPopup(300, 400, c.ClientY, c.TopRow, c.Rows, c.RowHeight);
    EXPECT_EQ(plan.Row, c.Row) << c.ClientY << " " << c.TopRow;
    EXPECT_EQ(plan.Left, 300);
    EXPECT_EQ(plan.Top, 418);
  }
}

} // namespace
} // namespace ostrel
