#include "browse/CellPaths.h"

#include "catalog/Catalog.h"
#include "catalog/Entry.h"

namespace ostrel {

const std::string& TCellPaths::Path(const TCatalog& info, const std::string& tempPath, int cell) {
  if (const auto at = FPaths.find(cell); at != FPaths.end()) return at->second;
  if (FPaths.size() >= MaxKnown) FPaths.clear(); // afresh, rather than growing with the catalog
  // By name, as the entry value of a name is that of its first line.
  return FPaths.emplace(cell, CachePath(tempPath, info.NamedValue(cell))).first->second;
}

} // namespace ostrel
