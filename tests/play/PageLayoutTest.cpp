/*
 * Checks the browser's place in its panel as worked out from an entry's tokens. LayoutBrowser
 * changes the layout it is given, step by step: fewer than three tokens fill the panel, otherwise
 * width, height and centring follow in that order. A token that is no integer throws EConvertError
 * and leaves the finished steps in place, so the tests look at the layout after a failure as well
 * as after success.
 */
#include "play/PageLayout.h"

#include "base/Errors.h"
#include "catalog/Entry.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// A browser that stood at some fixed place before the layout runs.
constexpr TBounds Before{7, 8, 300, 200};

struct TLayoutCase {
  const char* Value;
  TPanelSize Panel;
  bool Fill;
  TBounds Bounds;
};

TEST(PageLayoutTest, SizeFromTokensCentredInThePanel) {
  const TLayoutCase cases[] = {
      {"game.swf 800 600", {1000, 700}, false, {100, 50, 800, 600}},
      {"game.swf 800 600", {1001, 700}, false, {100, 50, 800, 600}},
      {"game.swf 800 601", {1000, 700}, false, {100, 49, 800, 601}},
      {"game.swf", {1000, 700}, true, {1, 1, 998, 698}},
      {"game.swf 800", {1000, 700}, true, {1, 1, 998, 698}},
      {"", {1000, 700}, true, {1, 1, 998, 698}},
      {"game.swf 800 600 32", {1000, 700}, false, {100, 50, 800, 600}},
      {"game.swf 800 600 x", {1000, 700}, false, {100, 50, 800, 600}},
      {"game.swf 800 600 ", {1000, 700}, false, {100, 50, 800, 600}},
      {"game.swf 1200 900", {1000, 700}, false, {-100, -100, 1200, 900}},
      // Toward zero: (1000 - 1201) div 2 is -100, not -101.
      {"game.swf 1201 901", {1000, 700}, false, {-100, -100, 1201, 901}},
      {"game.swf +640 0480", {1000, 700}, false, {180, 110, 640, 480}},
      {"puzzle.html5 640 480", {1000, 700}, false, {180, 110, 640, 480}},
  };
  for (const TLayoutCase& c : cases) {
    // Each case begins unfilled at Before, so a filling result must come from the call itself.
    TBrowserLayout layout{false, Before};
    LayoutBrowser(EntryTokens(c.Value), c.Panel, layout);
    EXPECT_EQ(layout.Fill, c.Fill) << c.Value;
    EXPECT_EQ(layout.Bounds, c.Bounds) << c.Value << " in " << c.Panel.Width << " x " << c.Panel.Height;
  }
}

TEST(PageLayoutTest, FillingIsInsideTheBevelAndFollowsThePanel) {
  // One pixel stays free on each side: 451 - 2 = 449 and 278 - 2 = 276.
  EXPECT_EQ(FillBounds({451, 278}), (TBounds{1, 1, 449, 276}));
  TBrowserLayout layout;
  LayoutBrowser(EntryTokens("game.swf"), {451, 278}, layout);
  EXPECT_EQ(layout.Bounds, (TBounds{1, 1, 449, 276}));
  // A fixed size stays when the panel changes, and is centred anew.
  LayoutBrowser(EntryTokens("game.swf 400 200"), {451, 278}, layout);
  // The same layout is passed again, so its old position must give way: (800 - 400) / 2 = 200 and
  // (600 - 200) / 2 = 200.
  LayoutBrowser(EntryTokens("game.swf 400 200"), {800, 600}, layout);
  EXPECT_EQ(layout.Bounds, (TBounds{200, 200, 400, 200}));
  EXPECT_FALSE(layout.Fill);
}

struct TFailCase {
  const char* Value;
  const char* Error;
  TBounds Bounds; // what the steps before the bad token left
};

TEST(PageLayoutTest, ATokenThatIsNoIntegerStopsAtItsStep) {
  const TFailCase cases[] = {
      // Two spaces: token 2 is empty; the old size stays, not re-centred.
      {"game.swf  800 600", "'''' is not a valid integer value", Before},
      {"game.swf wide 600", "''wide'' is not a valid integer value", Before},
      {"game.swf 8.5 600", "''8.5'' is not a valid integer value", Before},
      {"game.swf 800\t600 1", "''800\t600'' is not a valid integer value", Before},
      // Token 3 bad: the new width, the old height, no centring.
      {"game.swf 800 high", "''high'' is not a valid integer value", {7, 8, 800, 200}},
      {"game.swf 800 99999999999", "''99999999999'' is not a valid integer value", {7, 8, 800, 200}},
  };
  for (const TFailCase& c : cases) {
    // Fill starts as true here, so that the check below can show it was cleared even when the very
    // first number fails.
    TBrowserLayout layout{true, Before};
    try {
      LayoutBrowser(EntryTokens(c.Value), {1000, 700}, layout);
      ADD_FAILURE() << c.Value << " was laid out";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.Error);
    }
    EXPECT_FALSE(layout.Fill) << c.Value << ": the filling stopped before the bad token";
    EXPECT_EQ(layout.Bounds, c.Bounds) << c.Value;
  }
}

TEST(PageLayoutTest, ExtremeTokensDoNotOverflowTheCentring) {
  TBrowserLayout layout;
  // The width's difference, 1000 + 2147483648 = 2147484648, does not fit in 32 bits, though its
  // half, 1073742324, does; the subtraction therefore needs a wider type. For the height, (700 -
  // 2147483647) / 2 is cut toward zero to -1073741473.
  LayoutBrowser(EntryTokens("g -2147483648 2147483647"), {1000, 700}, layout);
  EXPECT_EQ(layout.Bounds, (TBounds{1073742324, -1073741473, INT32_MIN, INT32_MAX}));
}

} // namespace
} // namespace ostrel::test
