#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class TCatalog;

// The game list and the catalog list always stand in the same order, so that
// a row number is an index into the catalog list.

// Sorts the lines by name with one comparison (the user's collation, letter
// case ignored); lines whose names compare equal keep their catalog order.
void SortByName(TCatalog& info);

// Serial order again: the catalog read afresh from the response as received.
void RestoreSerialOrder(TCatalog& info, std::string_view stream);

// The rows of the game list for the catalog list as it stands.
std::vector<std::string> RowNames(const TCatalog& info);

// The header names the order that a click switches to.
const char* OrderHeaderText(bool sorted);

} // namespace ostrel
