#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// Letters typed this close together make one search; a longer pause starts
// a new one.
constexpr std::uint32_t TypeAheadPauseMs = 1000;

// Whether `name` begins with `prefix`, letters compared as the list's names
// are (the user's collation, letter case ignored): the name's first
// characters, as many as the prefix has, compare equal to it.
bool NameBeginsWith(std::string_view name, std::string_view prefix);

// Type-ahead in the game list: jumps to the next row whose text begins with
// the letters typed, in the list's current order.
class TTypeAhead {
public:
  using TRowText = std::function<std::string(int row)>;

  // A character (UTF-8) typed at `timeMs`, the key's own time stamp, which
  // may wrap around. The first letter of a search looks from the row after
  // the selected one, so that typing it again goes on to the next such row;
  // later letters look from the selected row on, which keeps it while it
  // still matches. Either search wraps around the end. Returns the row
  // found, or -1 when none begins with the letters (the selection stays).
  int Type(std::string_view character, std::uint32_t timeMs, int rows, int selected, const TRowText& text);

  const std::string& Typed() const { return FTyped; }

private:
  std::string FTyped;
  std::uint32_t FLast = 0;
};

} // namespace ostrel
