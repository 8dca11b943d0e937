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
  // Hidden, the count waits at 0 for the next activation: nothing to show.
  if (FCount <= 0) return;
  --FCount;
  FView.ShowCount(std::to_string(FCount), BarPosition(FCount));
  if (FCount != 0) return;
  FStarting = true;
  // Started or not, the pause is over: a failed start leaves its error box
  // in front of the strip, not a pause window with nothing left to count.
  struct TDone {
    TCountdown& Countdown;
    ~TDone() {
      Countdown.FStarting = false;
      Countdown.FView.ClosePause();
    }
  } done{*this};
  FView.StartGame();
}

TPauseState TCountdown::State() const {
  if (FStarting) return TPauseState::Starting;
  return FCount > 0 ? TPauseState::Counting : TPauseState::Idle;
}

int TCountdown::BarPosition(std::int32_t count) {
  return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Seconds} - count, 0, Seconds));
}

} // namespace ostrel
