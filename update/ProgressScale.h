#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ostrel {

// Byte counts on a progress bar whose range is an int: a size past its reach
// is scaled down, a count past the expected size stays at the end, and an
// unknown size (0) gives no range at all, for a bar that only pulses.
class TProgressScale {
public:
  void Begin(std::int64_t expected) {
    FShift = 0;
    while (expected > 0 && (expected >> FShift) > INT_MAX) ++FShift;
    FRange = expected > 0 ? static_cast<int>(expected >> FShift) : 0;
  }
  int Range() const { return FRange; }
  int Position(std::int64_t received) const {
    return received <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(received >> FShift, FRange));
  }

private:
  int FShift = 0;
  int FRange = 0;
};

} // namespace ostrel
