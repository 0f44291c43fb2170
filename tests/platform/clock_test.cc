// The local time against two sources that do not share its field conversions: the C library's
// own formatting of the same instant, and the calendar of std::chrono in UTC.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// LocalTimeNow() and the second it was taken in.
struct Sample {
  platform::LocalTime local;
  std::time_t instant = 0;
};

// Retries until the clock did not tick during the call, so both describe one second.
Sample TakeSample() {
  Sample sample;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::time_t before = std::time(nullptr);
    sample.local = platform::LocalTimeNow();
    sample.instant = std::time(nullptr);
    if (before == sample.instant) break;
  }
  return sample;
}

TEST(ClockTest, MatchesTheCLibraryFormattingOfTheSameSecond) {
  const Sample sample = TakeSample();
  const std::tm* converted = std::localtime(&sample.instant);
  ASSERT_NE(converted, nullptr);
  const std::tm parts = *converted;
  // strftime writes the month as 01-12 and the full year itself.
  char text[32] = {};
  ASSERT_GT(std::strftime(text, sizeof text, "%Y %m %d %H %M %S", &parts), 0u);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  ASSERT_EQ(std::sscanf(text, "%d %d %d %d %d %d", &year, &month, &day, &hour, &minute, &second), 6)
      << text;
  EXPECT_EQ(sample.local.year, year) << text;
  EXPECT_EQ(sample.local.month, month) << text;
  EXPECT_EQ(sample.local.day, day) << text;
  EXPECT_EQ(sample.local.hour, hour) << text;
  EXPECT_EQ(sample.local.minute, minute) << text;
  EXPECT_EQ(sample.local.second, second) << text;
}

// Read as if it were UTC, the local time differs from the true UTC time by the zone's offset:
// at most 14 hours, and a whole number of quarter hours in every zone in use.
TEST(ClockTest, DiffersFromUtcByAZoneOffset) {
  using namespace std::chrono;
  const Sample sample = TakeSample();
  const platform::LocalTime& local = sample.local;
  const year_month_day date{year{local.year}, month{static_cast<unsigned>(local.month)},
                            day{static_cast<unsigned>(local.day)}};
  ASSERT_TRUE(date.ok()) << local.year << "-" << local.month << "-" << local.day;
  ASSERT_GE(local.hour, 0);
  ASSERT_LT(local.hour, 24);
  ASSERT_GE(local.minute, 0);
  ASSERT_LT(local.minute, 60);
  ASSERT_GE(local.second, 0);
  ASSERT_LE(local.second, 60);  // a leap second
  const sys_seconds asIfUtc =
      sys_days{date} + hours{local.hour} + minutes{local.minute} + seconds{local.second};
  const sys_seconds utc = time_point_cast<seconds>(system_clock::from_time_t(sample.instant));
  const seconds offset = asIfUtc - utc;
  EXPECT_LE(abs(offset), hours{14}) << offset.count();
  EXPECT_EQ(offset.count() % (15 * 60), 0) << offset.count();
}

}  // namespace
