// Wall-clock time as the log and file names show it.
#pragma once

namespace platform {

struct LocalTime {
  int year = 0;   // four digits
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The current local time (the C runtime's time and localtime).
LocalTime LocalTimeNow();

}  // namespace platform
