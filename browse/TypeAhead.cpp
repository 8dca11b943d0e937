/*
 * Collects typed letters into a search text and looks for the next row beginning with it, going
 * round the list once. Names and search text are compared by whole UTF-8 characters through the
 * shared collator. A letter that finds no row still stays in the text until a pause clears it.
 */
#include "browse/TypeAhead.h"

#include "catalog/Catalog.h"

namespace ostrel {

namespace {

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t Characters(std::string_view utf8) {
  size_t n = 0;
  for (const char c : utf8) n += !ContinuationByte(c);
  return n;
}

// The first `n` characters of `utf8`, or all of it.
std::string_view Leading(std::string_view utf8, size_t n) {
  size_t i = 0;
  for (size_t seen = 0; i < utf8.size(); ++i)
    if (!ContinuationByte(utf8[i]) && seen++ == n) break;
  return utf8.substr(0, i);
}

} // namespace

bool NameBeginsWith(std::string_view name, std::string_view prefix) {
  return TNameCollator::Instance().Compare(Leading(name, Characters(prefix)), prefix) == 0;
}

int TTypeAhead::Type(std::string_view character, std::uint32_t timeMs, int rows, int selected, const TRowText& text) {
  // Unsigned: the difference stays right across the time stamp's wrap.
  if (FTyped.empty() || timeMs - FLast > TypeAheadPauseMs) FTyped.clear();
  FLast = timeMs;
  const bool first = FTyped.empty();
  FTyped += character;
  if (rows <= 0) return -1;
  // With row 4 selected, a first letter starts at row 5 and tries row 4 last; a later letter
  // starts at row 4.
  const int start = selected < 0 ? 0 : first ? selected + 1 : selected;
  for (int k = 0; k < rows; ++k) {
    const int row = (start + k) % rows;
    if (NameBeginsWith(text(row), FTyped)) return row;
  }
  return -1;
}

} // namespace ostrel
