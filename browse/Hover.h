#pragma once

#include <cstdint>

namespace ostrel {

// The preview popup's rules: which slot of the game list the mouse is in,
// when the popup waits, shows and hides, and where it stands.

// The list row slot under the mouse: none yet.
constexpr std::int32_t NoItem = 2147483647;
constexpr int NoRow = -1;
// The tooltip delay and display time of the toolkit, which the popup follows.
constexpr int ShowHintDelayMs = 500;
constexpr int HideHintDelayMs = 2500;
// The popup's top edge stands this far below the pointer.
constexpr int PopupBelowPointer = 18;

// The slot under client y, counted from the top of the list's visible area,
// in rows `rowHeight` pixels high (20, or more for a big font).
std::int32_t RowSlot(int y, int rowHeight);

// What a mouse movement over the list asks for.
enum class THoverStep {
  Nothing,      // still in the same slot
  HideAndWait,  // another slot: hide the popup and start the wait again
};
// Moves `item` to the slot under y.
THoverStep HoverMove(std::int32_t& item, int y, int rowHeight);

struct TPopupPlan {
  int Left = 0, Top = 0; // where the popup's top-left corner goes
  int Row = NoRow;       // the row whose picture it shows; NoRow: it stays hidden
};
// At the end of the wait: the pointer on the screen, the same point in the
// list's client coordinates, the row at the top of its visible area, the
// number of rows and their height.
TPopupPlan PlanPopup(int screenX, int screenY, int clientY, int topRow, int rows, int rowHeight);

} // namespace ostrel
