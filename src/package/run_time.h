// The run time as the submission report shows it.
#pragma once

#include <string>

#include "platform/clock.h"

namespace package {

// `time` as 24 characters: English weekday and month, the day right-aligned in two places with a
// blank, hh:mm:ss and the year, e.g. "Tue Dec  8 03:15:58 2026". A time that is not a date (the
// clock's zero time when local time could not be read) shows "???" for weekday and month.
std::string FormatRunTime(const platform::LocalTime& time);

// The current local time in that form.
std::string FormatRunTime();

}  // namespace package
