#include "base/Time.h"

namespace ostrel {

std::chrono::sys_seconds UtcTime(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  // Month first, carried into the year, then everything else as plain offsets.
  const int months = year * 12 + (month - 1);
  const int wholeYear = months >= 0 ? months / 12 : (months - 11) / 12;
  const auto monthStart = sys_days(std::chrono::year(wholeYear) / static_cast<unsigned>(months - wholeYear * 12 + 1) / 1);
  return monthStart + days(day - 1) + hours(hour) + minutes(minute) + seconds(second);
}

} // namespace ostrel
