// The header's toggle between serial and alphabetical order.
#include "app/Main.h"

#include "browse/Order.h"
#include "browse/wx/GameList.h"
#include "browse/wx/ScrollBox.h"

namespace ostrel {

void TMainForm::HeaderControlSectionClick(wxHeaderCtrlEvent&) {
  // The list and the catalog list change together, so a row number stays
  // an index into the catalog list.
  const bool sorted = !ListBox->Sorted();
  ListBox->SetSorted(sorted);
  if (sorted)
    SortByName(FInfo);
  else
    RestoreSerialOrder(FInfo, FStream);
  HeaderControl->SetSectionText(OrderHeaderText(sorted));
  ListBox->ReplaceRows(RowNames(FInfo));
  ScrollBox->Cells().Clear(); // another entry in each cell
  PaintBox->Refresh();
}

} // namespace ostrel
