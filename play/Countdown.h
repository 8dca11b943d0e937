#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ostrel {

// Where the pause stands. Idle: the count is 0 and the window hidden.
enum class TPauseState { Idle, Counting, Starting };

// What the countdown asks of its window.
class IPauseView {
public:
  virtual ~IPauseView() = default;
  virtual void ShowCount(const std::string& text, int barPosition) = 0;
  // Starts the game selected now; may raise.
  virtual void StartGame() = 0;
  // Hides the pause, after the start whether it worked or not.
  virtual void ClosePause() = 0;
};

// The countdown's clock: calls `tick` every `interval` from Start on and is
// never stopped. A timer in the window, a hand-driven one in tests.
class ITickClock {
public:
  virtual ~ITickClock() = default;
  virtual void Start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

// The advertisement pause: 30 seconds from each activation, then the game.
// The clock ticks from creation on, shown or hidden, so the first tick after
// an activation comes within a second of it.
class TCountdown {
public:
  static constexpr std::int32_t Seconds = 30;
  static constexpr std::chrono::milliseconds TickInterval{1000};

  TCountdown(ITickClock& clock, IPauseView& view);

  // Every activation of the window: back to 30 and an empty bar.
  void Activate();
  // One second less; at 0 the game starts, then the window closes (also
  // when the start raised). Below 0 it never goes.
  void Tick();

  std::int32_t Count() const { return FCount; }
  TPauseState State() const;

  // 30 - count, held within 0 ... 30.
  static int BarPosition(std::int32_t count);

private:
  IPauseView& FView;
  std::int32_t FCount = 0; // seconds left
  bool FStarting = false;
};

} // namespace ostrel
