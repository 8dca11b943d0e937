#pragma once

#include "play/Countdown.h"

namespace ostrel::test {

// A countdown clock that ticks when the test says so.
class TManualClock : public ITickClock {
public:
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override {
    ++Starts;
    Interval = interval;
    FTick = std::move(tick);
  }
  void Tick(int times = 1) {
    for (int i = 0; i < times; ++i) FTick();
  }

  int Starts = 0;
  std::chrono::milliseconds Interval{0};

private:
  std::function<void()> FTick;
};

} // namespace ostrel::test
