// The run time's 24-character form.
#include "package/run_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TEST(RunTimeTest, Form) {
  const struct {
    platform::LocalTime time;
    std::string expected;
  } cases[] = {
      {{2026, 12, 8, 3, 15, 58}, "Tue Dec  8 03:15:58 2026"},
      {{2026, 12, 10, 13, 5, 9}, "Thu Dec 10 13:05:09 2026"},
      {{2024, 2, 29, 0, 0, 0}, "Thu Feb 29 00:00:00 2024"},
      {{2000, 1, 1, 23, 59, 59}, "Sat Jan  1 23:59:59 2000"},
      {{1970, 1, 1, 0, 0, 0}, "Thu Jan  1 00:00:00 1970"},
      {{2027, 3, 31, 12, 0, 0}, "Wed Mar 31 12:00:00 2027"},
      {{2026, 4, 5, 1, 2, 3}, "Sun Apr  5 01:02:03 2026"},
      {{2026, 5, 18, 1, 2, 3}, "Mon May 18 01:02:03 2026"},
      {{2026, 6, 19, 1, 2, 3}, "Fri Jun 19 01:02:03 2026"},
      {{2026, 7, 1, 1, 2, 3}, "Wed Jul  1 01:02:03 2026"},
      {{2026, 8, 1, 1, 2, 3}, "Sat Aug  1 01:02:03 2026"},
      {{2026, 9, 1, 1, 2, 3}, "Tue Sep  1 01:02:03 2026"},
      {{2026, 10, 1, 1, 2, 3}, "Thu Oct  1 01:02:03 2026"},
      {{2026, 11, 30, 1, 2, 3}, "Mon Nov 30 01:02:03 2026"},
      // The clock's zero time, when local time could not be read.
      {{}, "??? ???  0 00:00:00 0000"},
      {{2026, 2, 30, 1, 2, 3}, "??? ??? 30 01:02:03 2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string text = package::FormatRunTime(c.time);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(text.size(), 24u);
  }
}

// The current time cannot be predicted, so only the shape is checked: the day's first character is
// a blank or 1 to 3, the listed positions are digits, and the rest are fixed separators.
TEST(RunTimeTest, NowHasTheForm) {
  const std::string text = package::FormatRunTime();
  ASSERT_EQ(text.size(), 24u) << text;
  const std::string weekdays = "Sun Mon Tue Wed Thu Fri Sat";
  const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  EXPECT_NE(weekdays.find(text.substr(0, 3)), std::string::npos) << text;
  EXPECT_NE(months.find(text.substr(4, 3)), std::string::npos) << text;
  EXPECT_TRUE(text[8] == ' ' || (text[8] >= '1' && text[8] <= '3')) << text;
  // These positions hold the day's second digit, hour, minute, second and four-digit year.
  for (const std::size_t at : {9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 23}) {
    EXPECT_TRUE(IsDigit(text[at])) << text << " at " << at;
  }
  // Blanks follow the weekday, month, day and seconds.
  for (const std::size_t at : {3, 7, 10, 19}) EXPECT_EQ(text[at], ' ') << text;
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[16], ':');
}

}  // namespace
