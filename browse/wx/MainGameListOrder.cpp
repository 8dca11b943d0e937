// The header's toggle between serial and alphabetical order.
#include "app/Main.h"

#include "browse/Order.h"
#include "browse/wx/GameList.h"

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
  PaintBox->Refresh();
}

} // namespace ostrel
