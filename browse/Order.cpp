#include "browse/Order.h"

#include "catalog/Catalog.h"

#include <algorithm>
#include <numeric>

namespace ostrel {

void SortByName(TCatalog& info) {
  // Collation keys order exactly like the collator's comparison, so one key
  // per line and a stable sort give the comparison's order with ties kept.
  const TNameCollator& collator = TNameCollator::Instance();
  const int n = info.Count();
  std::vector<std::string> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) collator.Key(info.Name(i), keys[static_cast<size_t>(i)]);
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(n));
  for (const int i : order) lines.emplace_back(info.Line(i));
  info.SetLines(lines);
}

void RestoreSerialOrder(TCatalog& info, std::string_view stream) { info.Load(stream); }

std::vector<std::string> RowNames(const TCatalog& info) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(info.Count()));
  for (int i = 0; i < info.Count(); ++i) names.emplace_back(info.Name(i));
  return names;
}

const char* OrderHeaderText(bool sorted) { return sorted ? "Serial" : "Alphabetical"; }

} // namespace ostrel
