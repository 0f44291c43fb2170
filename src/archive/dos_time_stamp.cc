/*
 * Splits the tick count into whole days and seconds of the day, turns the days into a calendar
 * date and packs both into the DOS bit fields.
 */
#include "archive/dos_time_stamp.h"

namespace archive {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1-12
  unsigned day;    // 1-31
};

// Proleptic Gregorian date of a day counted from 1970-01-01 (H. Hinnant's days-to-civil method).
CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

std::optional<std::uint32_t> DosTimeStampFromFileTime(std::uint64_t fileTime) {
  // The integer division drops sub-second ticks.
  const std::uint64_t seconds = fileTime / kTicksPerSecond;
  const auto days = static_cast<std::int64_t>(seconds / 86400) - kDaysFrom1601To1970;
  const auto secondOfDay = static_cast<unsigned>(seconds % 86400);
  const CivilDate date = CivilFromDays(days);
  // A time before 1980 or after 2107 gives no stamp; ArchivePacker substitutes the earliest one.
  if (date.year < 1980 || date.year > 2107) return std::nullopt;
  // Example: 2000-03-15 13:45:30 packs the date as 20<<9 | 3<<5 | 15 = 10351 and the time as
  // 13<<11 | 45<<5 | 15 = 28079, with the seconds halved.
  const unsigned dosDate =
      static_cast<unsigned>(date.year - 1980) << 9 | date.month << 5 | date.day;
  const unsigned dosTime =
      (secondOfDay / 3600) << 11 | (secondOfDay / 60 % 60) << 5 | (secondOfDay % 60) / 2;
  return static_cast<std::uint32_t>(dosDate) << 16 | dosTime;
}

}  // namespace archive
