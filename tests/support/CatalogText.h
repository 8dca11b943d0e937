#pragma once

#include "catalog/Catalog.h"

#include <string>

namespace ostrel::test {

// A catalog read from the text of its response, as start-up reads it. For
// the tests that link the catalog; the support library itself does not.
inline TCatalog CatalogFromText(const std::string& text) {
  TCatalog info;
  info.Load(text);
  return info;
}

} // namespace ostrel::test
