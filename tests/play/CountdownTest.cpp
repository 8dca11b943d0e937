/*
 * Drives the countdown by hand-fed ticks instead of real time and checks what it tells its view.
 * Activate puts 30 on show, each tick takes one off, and the tick that reaches 0 calls StartGame
 * and then ClosePause. A recording view keeps the latest text and bar position and logs the two
 * calls in order, so the tests can compare whole sequences. The last test checks the bar
 * arithmetic without a clock or view.
 */
#include "play/Countdown.h"

#include "tests/play/ManualClock.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace ostrel::test {
namespace {

class TRecordingView : public IPauseView {
public:
  void ShowCount(const std::string& text, int barPosition) override {
    Text = text;
    Bar = barPosition;
  }
  void StartGame() override {
    // Read during the call, because the state is back to Idle by the time Tick returns.
    StateAtStart = Countdown->State();
    Events.push_back("start " + Text);
    // Thrown after the event is logged, so a failed start still shows as "start 0".
    if (FailStart) throw std::runtime_error("partner notice failed");
  }
  void ClosePause() override { Events.push_back("close"); }

  TCountdown* Countdown = nullptr;
  std::string Text;
  // Outside the bar's range of 0 to 30, so a position of 0 must have come from ShowCount.
  int Bar = -1;
  bool FailStart = false;
  TPauseState StateAtStart = TPauseState::Idle;
  std::vector<std::string> Events;
};

class CountdownTest : public testing::Test {
protected:
  // The view and the countdown need each other: FView is declared first so that FCountdown can
  // take it, and gets its pointer back here.
  CountdownTest() { FView.Countdown = &FCountdown; }
  TManualClock FClock;
  TRecordingView FView;
  TCountdown FCountdown{FClock, FView};
};

TEST_F(CountdownTest, ClockRunsFromCreationEverySecond) {
  EXPECT_EQ(FClock.Starts, 1);
  EXPECT_EQ(FClock.Interval, std::chrono::milliseconds(1000));
  EXPECT_EQ(FCountdown.Count(), 0);
  EXPECT_EQ(FCountdown.State(), TPauseState::Idle);
}

TEST_F(CountdownTest, ThirtyTicksAfterActivationStartTheGameOnceThenClose) {
  FCountdown.Activate();
  EXPECT_EQ(FView.Text, "30");
  EXPECT_EQ(FView.Bar, 0);
  EXPECT_EQ(FCountdown.State(), TPauseState::Counting);
  FClock.Tick();
  EXPECT_EQ(FView.Text, "29");
  EXPECT_EQ(FView.Bar, 1);
  FClock.Tick(28);
  EXPECT_EQ(FView.Text, "1");
  EXPECT_TRUE(FView.Events.empty());
  FClock.Tick();
  EXPECT_EQ(FView.Events, (std::vector<std::string>{"start 0", "close"}));
  EXPECT_EQ(FView.StateAtStart, TPauseState::Starting);
  EXPECT_EQ(FView.Bar, 30);
  EXPECT_EQ(FCountdown.State(), TPauseState::Idle);

  // Hidden, the count stays at 0 and never starts again.
  FClock.Tick(100);
  EXPECT_EQ(FCountdown.Count(), 0);
  EXPECT_EQ(FView.Text, "0");
  EXPECT_EQ(FView.Events.size(), 2u);
}

TEST_F(CountdownTest, NoStartWithoutActivation) {
  FClock.Tick(40);
  EXPECT_TRUE(FView.Events.empty());
  EXPECT_EQ(FCountdown.Count(), 0);
  EXPECT_TRUE(FView.Text.empty()) << "a hidden pause showed " << FView.Text;
}

TEST_F(CountdownTest, ActivationDuringTheCountRestartsAtThirty) {
  FCountdown.Activate();
  FClock.Tick(20);
  FCountdown.Activate();
  EXPECT_EQ(FView.Text, "30");
  EXPECT_EQ(FView.Bar, 0);
  // Had the first 20 ticks still counted, the game would have started on the tenth of these.
  FClock.Tick(29);
  EXPECT_TRUE(FView.Events.empty());
  FClock.Tick();
  EXPECT_EQ(FView.Events.size(), 2u);
}

TEST_F(CountdownTest, AFailedStartClosesThePauseAndTheCountStaysAtZero) {
  FView.FailStart = true;
  FCountdown.Activate();
  FClock.Tick(29);
  EXPECT_THROW(FClock.Tick(), std::runtime_error);
  EXPECT_EQ(FView.Events, (std::vector<std::string>{"start 0", "close"}));
  EXPECT_EQ(FCountdown.State(), TPauseState::Idle);
  FClock.Tick(5);
  EXPECT_EQ(FCountdown.Count(), 0);
  EXPECT_EQ(FView.Text, "0");
  EXPECT_EQ(FView.Events.size(), 2u);
  // The next activation starts afresh.
  FView.FailStart = false;
  FCountdown.Activate();
  FClock.Tick(30);
  EXPECT_EQ(FView.Events, (std::vector<std::string>{"start 0", "close", "start 0", "close"}));
}

TEST(CountdownBarTest, HoldsWithinTheRange) {
  // The bar is 30 minus the count, held to 0..30: -7 would give 37 and 45 would give -15. For
  // INT32_MIN the plain subtraction would overflow an int.
  const std::pair<std::int32_t, int> cases[] = {{30, 0}, {29, 1}, {1, 29}, {0, 30}, {-7, 30}, {INT32_MIN, 30}, {45, 0}};
  for (const auto& [count, bar] : cases) EXPECT_EQ(TCountdown::BarPosition(count), bar) << count;
}

} // namespace
} // namespace ostrel::test
