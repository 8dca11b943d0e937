#include "browse/Hover.h"

namespace ostrel {

std::int32_t RowSlot(int y, int rowHeight) { return y / (rowHeight > 0 ? rowHeight : 1); }

THoverStep HoverMove(std::int32_t& item, int y, int rowHeight) {
  const std::int32_t slot = RowSlot(y, rowHeight);
  if (slot == item) return THoverStep::Nothing;
  item = slot;
  return THoverStep::HideAndWait;
}

TPopupPlan PlanPopup(int screenX, int screenY, int clientY, int topRow, int rows, int rowHeight) {
  TPopupPlan plan{screenX, screenY + PopupBelowPointer, NoRow};
  // Above the list the slot would name a row that does not exist, like below it.
  const int row = clientY < 0 ? NoRow : RowSlot(clientY, rowHeight) + topRow;
  if (row >= 0 && row < rows) plan.Row = row;
  return plan;
}

} // namespace ostrel
