#pragma once

#include <chrono>

namespace ostrel {

// The moment of a UTC calendar date and time, by the calendar's own
// arithmetic rather than the C library's (which stops at year 3000 on some
// systems). Values past the end of their unit carry into the next, as
// timegm's do: 31 April is 1 May.
std::chrono::sys_seconds UtcTime(int year, int month, int day, int hour, int minute, int second);

} // namespace ostrel
