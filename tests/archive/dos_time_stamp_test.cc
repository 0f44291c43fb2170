/*
 * Checks that DosTimeStampFromFileTime turns a FILETIME tick count into a packed DOS date and
 * time, rounding odd seconds down to the even second below, and gives no value before 1980 or
 * after 2107. Each case builds its input with FileTime and its expected stamp with Stamp, so both
 * sides come from plain calendar fields.
 */
#include "archive/dos_time_stamp.h"

#include <gtest/gtest.h>

namespace {

// 100-ns ticks from 1601-01-01 to the given UTC second, counted from the Unix epoch.
constexpr std::uint64_t FileTime(std::int64_t unixSeconds, std::uint64_t extraTicks = 0) {
  // The added constant is the seconds between the 1601 and 1970 epochs, so Unix second 0 gives
  // 116444736000000000 ticks, and extraTicks adds a fraction of a second below the 10000000 ticks
  // in one second.
  return static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL + extraTicks;
}

constexpr std::uint32_t Stamp(unsigned year, unsigned month, unsigned day, unsigned hour,
                              unsigned minute, unsigned second) {
  // The date goes in the high 16 bits (years since 1980 from bit 9, month from bit 5, day in bits
  // 0-4) and the time in the low 16 (hour from bit 11, minute from bit 5, seconds halved);
  // 1980-01-01 00:00:00 gives 33 << 16, that is 0x00210000.
  return ((year - 1980) << 9 | month << 5 | day) << 16 | hour << 11 | minute << 5 | second / 2;
}

struct StampCase {
  const char* name;
  std::uint64_t fileTime;
  std::optional<std::uint32_t> stamp;
};

class DosTimeStampTest : public testing::TestWithParam<StampCase> {};

TEST_P(DosTimeStampTest, ConvertsLikeFileTimeToDosDateTime) {
  EXPECT_EQ(archive::DosTimeStampFromFileTime(GetParam().fileTime), GetParam().stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosTimeStampTest,
    testing::Values(
        StampCase{"FirstSecondOf1980", FileTime(315532800), Stamp(1980, 1, 1, 0, 0, 0)},
        StampCase{"LastSecondOf1979", FileTime(315532799), std::nullopt},
        StampCase{"OddSecondsRoundDown", FileTime(1623752431, 9999999),  // 2021-06-15 10:20:31.9
                  Stamp(2021, 6, 15, 10, 20, 30)},
        StampCase{"LeapDay", FileTime(1709210096), Stamp(2024, 2, 29, 12, 34, 56)},
        StampCase{"EndOfAYear", FileTime(1704067199), Stamp(2023, 12, 31, 23, 59, 58)},
        StampCase{"LastSecondOf2107", FileTime(4354819199), Stamp(2107, 12, 31, 23, 59, 58)},
        StampCase{"FirstSecondOf2108", FileTime(4354819200), std::nullopt},
        StampCase{"Zero", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The earliest stamp is year offset 0, month 1 and day 1 at midnight, which is 0x00210000 by
// Stamp.
TEST(DosTimeStampTest, EarliestStampIsTheFirstDayOf1980) {
  EXPECT_EQ(archive::kEarliestDosTimeStamp, Stamp(1980, 1, 1, 0, 0, 0));
}

}  // namespace
