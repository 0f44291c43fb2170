// The local time in a zone set for the test, so that local and UTC times differ and the offset is
// known: a POSIX TZ rule needs no time zone database.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace {

// Sets TZ for the test's duration.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* rule) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", rule, 1);
    ::tzset();
  }
  ~ZoneForTest() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(ClockPosixTest, IsTheLocalTimeOfTheZone) {
  using namespace std::chrono;
  // UTC+05:45 all year: the minutes and, around midnight, the date differ from UTC.
  const ZoneForTest zone("VLT-05:45");
  platform::LocalTime local;
  std::time_t instant = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::time_t before = std::time(nullptr);
    local = platform::LocalTimeNow();
    instant = std::time(nullptr);
    if (before == instant) break;
  }
  const year_month_day date{year{local.year}, month{static_cast<unsigned>(local.month)},
                            day{static_cast<unsigned>(local.day)}};
  ASSERT_TRUE(date.ok()) << local.year << "-" << local.month << "-" << local.day;
  const sys_seconds asIfUtc =
      sys_days{date} + hours{local.hour} + minutes{local.minute} + seconds{local.second};
  const sys_seconds utc = time_point_cast<seconds>(system_clock::from_time_t(instant));
  EXPECT_EQ(asIfUtc - utc, hours{5} + minutes{45});
}

}  // namespace
