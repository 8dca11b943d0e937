#pragma once

#include <string>
#include <vector>

namespace ostrel {
class TCatalog;
}

namespace ostrel::tools {

// A catalog entry that the player would take other than its publisher
// meant, found by the player's own rules.
struct TCatalogWarning {
  enum class EAbout { Entry, Thumbnail };
  int Row = 0;
  EAbout About = EAbout::Entry;
  std::string Thumbnail; // the entry's thumbnail name, for a warning about it
  std::string Text;      // a sentence that begins with the row: row 3 "Snake" ...
};

// Rows without a name, page sizes a game start rejects, entries without a
// game file, names equal up to letter case, and thumbnails of different
// names that share one cache file (so one entry shows the other's picture).
std::vector<TCatalogWarning> CatalogWarnings(const TCatalog& info);

// "row 3" and the name in double quotes, as every warning names an entry.
std::string RowName(const TCatalog& info, int row);

} // namespace ostrel::tools
