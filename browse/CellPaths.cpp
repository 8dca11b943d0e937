#include "browse/CellPaths.h"

#include "catalog/Catalog.h"
#include "catalog/Entry.h"

namespace ostrel {

const std::string& TCellPaths::Path(const TCatalog& info, const std::string& tempPath, int cell) {
  auto [at, added] = FPaths.try_emplace(cell);
  // By name, as the entry value of a name is that of its first line.
  if (added) at->second = CachePath(tempPath, info.Value(info.Name(cell)));
  return at->second;
}

} // namespace ostrel
