/*
 * Formats a local time as a fixed-width English date and time text; the overload without arguments
 * reads the clock first.
 */
#include "package/run_time.h"

#include <chrono>
#include <cstdio>

namespace package {

std::string FormatRunTime(const platform::LocalTime& time) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::year_month_day date{std::chrono::year(time.year),
                                         std::chrono::month(static_cast<unsigned>(time.month)),
                                         std::chrono::day(static_cast<unsigned>(time.day))};
  const char* weekday = "???";
  const char* month = "???";
  if (date.ok()) {
    weekday = kWeekdays[std::chrono::weekday(std::chrono::sys_days(date)).c_encoding()];
    month = kMonths[time.month - 1];
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%s %s %2d %02d:%02d:%02d %04d", weekday, month, time.day,
                time.hour, time.minute, time.second, time.year);
  return text;
}

std::string FormatRunTime() { return FormatRunTime(platform::LocalTimeNow()); }

}  // namespace package
