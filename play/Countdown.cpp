#include "play/Countdown.h"

#include <algorithm>

namespace ostrel {

TCountdown::TCountdown(ITickClock& clock, IPauseView& view) : FView(view) {
  clock.Start(TickInterval, [this] { Tick(); });
}

void TCountdown::Activate() {
  FCount = Seconds;
  FView.ShowCount(std::to_string(FCount), BarPosition(FCount));
}

void TCountdown::Tick() {
  // Hidden for years, the count stops at the type's bottom instead of wrapping.
  if (FCount > INT32_MIN) --FCount;
  FView.ShowCount(std::to_string(FCount), BarPosition(FCount));
  if (FCount != 0) return;
  FStarting = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FStarting};
  FView.StartGame(); // a failure leaves before the close
  FView.ClosePause();
}

TPauseState TCountdown::State() const {
  if (FStarting) return TPauseState::Starting;
  return FCount > 0 ? TPauseState::Counting : TPauseState::Idle;
}

int TCountdown::BarPosition(std::int32_t count) {
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Seconds} - count, 0, Seconds));
}

} // namespace ostrel
