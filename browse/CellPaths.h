#pragma once

#include <string>
#include <unordered_map>

namespace ostrel {

class TCatalog;

// The cache path of each strip cell, worked out from the catalog list the
// first time the cell is drawn, so that a paint does no name lookup (one
// collation key each). Only the cells that were drawn are kept, at most
// MaxKnown: a screen shows a dozen, and the record must not grow with a
// catalog of a million. It is forgotten when the list changes order.
class TCellPaths {
public:
  static constexpr std::size_t MaxKnown = 4096;

  // The cache path of the entry on line `cell`: that of the first line with
  // the same name. Valid until the next call.
  const std::string& Path(const TCatalog& info, const std::string& tempPath, int cell);
  void Clear() { FPaths.clear(); }
  std::size_t Known() const { return FPaths.size(); }

private:
  std::unordered_map<int, std::string> FPaths;
};

} // namespace ostrel
