#include "base/Time.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(UtcTime, CalendarArithmeticPastTheCLibrarysYears) {
  const struct {
    int Year, Month, Day, Hour, Minute, Second;
    long long Expected; // seconds since 1970, as timegm gives them where it can
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {2015, 10, 21, 7, 28, 0, 1445412480},
      {1601, 1, 1, 0, 0, 0, -11644473600},
      {3001, 1, 1, 0, 0, 0, 32535216000},   // past the end of some C libraries' dates
      {9999, 12, 31, 23, 59, 59, 253402300799},
      {2024, 2, 29, 12, 0, 0, 1709208000},  // a leap day
      {1900, 2, 29, 0, 0, 0, -2203891200},  // no leap year: 1 March
      {2100, 2, 29, 0, 0, 0, 4107542400},   // nor this: 1 March
      {2015, 4, 31, 0, 0, 0, 1430438400},   // 31 April is 1 May
  };
  for (const auto& c : cases)
    EXPECT_EQ(UtcTime(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second).time_since_epoch().count(), c.Expected)
        << c.Year << "-" << c.Month << "-" << c.Day;
}

} // namespace
} // namespace ostrel
