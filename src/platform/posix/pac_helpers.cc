/*
 * Implements the proxy auto-config helper functions over a PacEnvironment, which supplies name
 * lookups, the machine's address and the current time; SystemPacEnvironment is the real one, a
 * single instance created on first use. Host tests compare text without regard to case. Address
 * tests go through ParseIpv4, which turns dotted quads into numbers that masks apply to, and
 * literal addresses skip the name lookup. The weekday, date and time ranges share one path: strip
 * a trailing "GMT", break the current time down in UTC or local time, turn both bounds and now
 * into comparable numbers, and test them with InRange, which may wrap.
 */
#include "platform/posix/pac_helpers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace platform::posix {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A non-negative decimal integer of at most 9 digits.
std::optional<int> ParseSmallInteger(std::string_view text) {
  // Nine digits keep the value below 1,000,000,000, so the int cannot overflow. Leading zeros are
  // accepted, so "010" gives 10.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Index of `name` in `names` ignoring case, or nothing.
template <std::size_t N>
std::optional<int> IndexOfName(const std::array<std::string_view, N>& names,
                               std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualsIgnoringCase(names[i], name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Indexes match tm_wday, where Sunday is 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"SUN", "MON", "TUE", "WED",
                                                       "THU", "FRI", "SAT"};
// Indexes match tm_mon, where January is 0, so month values and the broken-down time compare
// directly.
constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The arguments without a trailing "GMT", and the time broken down in UTC or local time.
std::vector<std::string> WithoutGmt(const std::vector<std::string>& arguments, bool& gmt) {
  // A lone "GMT" is kept as an argument, so it later fails as a weekday or date value.
  gmt = arguments.size() > 1 && arguments.back() == "GMT";
  return gmt ? std::vector<std::string>(arguments.begin(), arguments.end() - 1) : arguments;
}

std::tm BrokenDownNow(PacEnvironment& environment, bool gmt) {
  const std::time_t now = environment.Now();
  std::tm parts{};
  if (gmt) {
    gmtime_r(&now, &parts);
  } else {
    localtime_r(&now, &parts);
  }
  return parts;
}

// `value` within [first, last], the range wrapping around when first > last (when allowed).
bool InRange(long long value, long long first, long long last, bool wraps) {
  // With wrapping, first FRI (5) and last MON (1) match 5, 6, 0 and 1; without wrapping, such a
  // reversed range matches nothing.
  if (first <= last) return first <= value && value <= last;
  return wraps && (value >= first || value <= last);
}

// One side of a date range: some of day, month, year, in that order.
enum DateField { kDay = 0, kMonth = 1, kYear = 2 };
struct DatePoint {
  std::vector<DateField> fields;
  long long key = 0;  // year, month and day of the present fields, most significant first
};

std::optional<std::pair<DateField, int>> ParseDateValue(const std::string& text) {
  if (const auto month = IndexOfName(kMonths, text)) return std::make_pair(kMonth, *month);
  const auto number = ParseSmallInteger(text);
  if (!number) return std::nullopt;
  // Numbers 1 to 31 are days and 1000 to 9999 are years; 0 and anything in between are rejected.
  if (*number >= 1 && *number <= 31) return std::make_pair(kDay, *number);
  if (*number >= 1000 && *number <= 9999) return std::make_pair(kYear, *number);
  return std::nullopt;
}

long long DateKey(const std::vector<DateField>& fields, const std::array<int, 3>& values) {
  long long key = 0;
  // Walks year, month, day in that order and appends only the present fields, four decimal places
  // each; days and months stay below 10000, so fields never overlap. Day 5 with month MAR (index
  // 2) gives 2 * 10000 + 5 = 20005.
  for (int field = kYear; field >= kDay; --field) {
    for (DateField present : fields) {
      if (present == field) key = key * 10000 + values[static_cast<std::size_t>(field)];
    }
  }
  return key;
}

std::optional<DatePoint> ParseDatePoint(const std::vector<std::string>& arguments,
                                        std::size_t begin, std::size_t count) {
  DatePoint point;
  std::array<int, 3> values{};
  for (std::size_t i = begin; i < begin + count; ++i) {
    const auto value = ParseDateValue(arguments[i]);
    if (!value) return std::nullopt;
    // Fields must come in strictly rising order day, month, year. So "5 MAR" parses, but "MAR 5"
    // and any repeated field do not.
    if (!point.fields.empty() && point.fields.back() >= value->first) return std::nullopt;
    point.fields.push_back(value->first);
    values[value->first] = value->second;
  }
  point.key = DateKey(point.fields, values);
  return point;
}

// Seconds since midnight from hour[, minute[, second]] texts.
std::optional<long long> ParseTimeOfDay(const std::vector<std::string>& arguments,
                                        std::size_t begin, std::size_t count) {
  long long seconds = 0;
  // Missing minutes and seconds count as 0, so the single text "9" gives (9 * 60 + 0) * 60 + 0 =
  // 32400.
  for (std::size_t i = 0; i < 3; ++i) {
    int value = 0;
    if (i < count) {
      const auto parsed = ParseSmallInteger(arguments[begin + i]);
      if (!parsed || *parsed > (i == 0 ? 23 : 59)) return std::nullopt;
      value = *parsed;
    }
    seconds = seconds * 60 + value;
  }
  return seconds;
}

class SystemEnvironment final : public PacEnvironment {
 public:
  std::optional<std::string> ResolveIpv4(const std::string& host) override {
    // 253 characters is the longest DNS name; empty or longer names are not looked up.
    if (host.empty() || host.size() > 253) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only the first returned address is converted, and the list is freed before returning.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
      return std::nullopt;
    }
    std::optional<std::string> address;
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (found->ai_family == AF_INET &&
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) != nullptr) {
      address = text;
    }
    freeaddrinfo(found);
    return address;
  }

  std::string MyIpAddress() override {
    char name[256] = {};
    // One byte less than the buffer is offered and the buffer starts zeroed, so a truncated name
    // still ends in a null character.
    if (gethostname(name, sizeof(name) - 1) == 0) {
      if (auto address = ResolveIpv4(name)) return *address;
    }
    // Used when the host name cannot be read or does not resolve to IPv4.
    return "127.0.0.1";
  }

  std::time_t Now() override { return std::time(nullptr); }
};

}  // namespace

PacEnvironment& SystemPacEnvironment() {
  // Created on first call, and C++ makes that initialization thread-safe. Every caller shares the
  // one instance.
  static SystemEnvironment environment;
  return environment;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 3) return std::nullopt;
    const auto value = ParseSmallInteger(text.substr(0, digits));
    if (!value || *value > 255) return std::nullopt;
    address = (address << 8) | static_cast<std::uint32_t>(*value);
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

// Only the presence of a dot decides, so an empty host counts as plain.
bool PacIsPlainHostName(std::string_view host) { return host.find('.') == std::string_view::npos; }

// A plain suffix test that ignores case. Host "a.b.c" matches domain ".b.c", and any host matches
// an empty domain.
bool PacDnsDomainIs(std::string_view host, std::string_view domain) {
  return host.size() >= domain.size() &&
         EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

bool PacLocalHostOrDomainIs(std::string_view host, std::string_view hostdom) {
  if (EqualsIgnoringCase(host, hostdom)) return true;
  return PacIsPlainHostName(host) && hostdom.size() > host.size() && hostdom[host.size()] == '.' &&
         EqualsIgnoringCase(hostdom.substr(0, host.size()), host);
}

// Counts the dots: "a.b.c" has 2 levels and a plain name has 0.
int PacDnsDomainLevels(std::string_view host) {
  int levels = 0;
  for (char c : host) levels += c == '.' ? 1 : 0;
  return levels;
}

// '*' matches any run of characters, '?' any one character; no backtracking beyond the last
// '*', so the time is bounded by the product of the lengths.
bool PacShExpMatch(std::string_view text, std::string_view pattern) {
  // Trace of "abc" against "a*c": 'a' matches; '*' records pattern 1 and text 1; 'b' fails against
  // 'c', so the star takes 'b' and matching resumes at text 2; 'c' matches and the pattern is used
  // up. Characters must match exactly, case included, unlike in the host helpers.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starText = t;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest of the text.
  return p == pattern.size();
}

std::optional<std::string> PacDnsResolve(PacEnvironment& environment, const std::string& host) {
  // A literal dotted quad is returned as it is, with no lookup.
  if (ParseIpv4(host)) return host;
  return environment.ResolveIpv4(host);
}

bool PacIsResolvable(PacEnvironment& environment, const std::string& host) {
  return PacDnsResolve(environment, host).has_value();
}

bool PacIsInNet(PacEnvironment& environment, const std::string& host, std::string_view pattern,
                std::string_view mask) {
  const auto patternAddress = ParseIpv4(pattern);
  const auto maskAddress = ParseIpv4(mask);
  if (!patternAddress || !maskAddress) return false;
  const auto resolved = PacDnsResolve(environment, host);
  if (!resolved) return false;
  const auto address = ParseIpv4(*resolved);
  return address && (*address & *maskAddress) == (*patternAddress & *maskAddress);
}

bool PacWeekdayRange(PacEnvironment& environment, const std::vector<std::string>& arguments) {
  bool gmt = false;
  const std::vector<std::string> days = WithoutGmt(arguments, gmt);
  // Takes one or two day names; a single name is a range of that one day.
  if (days.empty() || days.size() > 2) return false;
  const auto first = IndexOfName(kWeekdays, days.front());
  const auto last = IndexOfName(kWeekdays, days.back());
  if (!first || !last) return false;
  return InRange(BrokenDownNow(environment, gmt).tm_wday, *first, *last, /*wraps=*/true);
}

bool PacDateRange(PacEnvironment& environment, const std::vector<std::string>& arguments) {
  bool gmt = false;
  const std::vector<std::string> values = WithoutGmt(arguments, gmt);
  const std::size_t count = values.size();
  // Two values are always read as two one-field bounds, four as two two-field bounds and six as
  // two full dates. A single value is compared against itself. Both bounds must name the same
  // fields.
  if (count != 1 && count != 2 && count != 4 && count != 6) return false;
  const std::size_t perPoint = count == 1 ? 1 : count / 2;
  const auto first = ParseDatePoint(values, 0, perPoint);
  const auto last = count == 1 ? first : ParseDatePoint(values, perPoint, perPoint);
  if (!first || !last || first->fields != last->fields) return false;

  const std::tm now = BrokenDownNow(environment, gmt);
  // tm_year counts from 1900, so 1900 is added to compare with four-digit years. Today's key keeps
  // only the fields the bounds have.
  const std::array<int, 3> today = {now.tm_mday, now.tm_mon, now.tm_year + 1900};
  // Fields are in rising order, so a year, when present, comes last. Ranges without a year may
  // wrap, so "DEC" to "FEB" (11 to 1) covers the turn of the year; ranges with a year do not wrap.
  const bool hasYear = first->fields.back() == kYear;
  return InRange(DateKey(first->fields, today), first->key, last->key, /*wraps=*/!hasYear);
}

bool PacTimeRange(PacEnvironment& environment, const std::vector<std::string>& arguments) {
  bool gmt = false;
  const std::vector<std::string> values = WithoutGmt(arguments, gmt);
  const std::tm now = BrokenDownNow(environment, gmt);
  if (values.size() == 1) {
    const auto hour = ParseSmallInteger(values.front());
    // A single hour matches that whole hour, so "9" is true from 9:00:00 to 9:59:59.
    return hour && *hour == now.tm_hour;
  }
  if (values.size() != 2 && values.size() != 4 && values.size() != 6) return false;
  const std::size_t perPoint = values.size() / 2;
  const auto first = ParseTimeOfDay(values, 0, perPoint);
  const auto last = ParseTimeOfDay(values, perPoint, perPoint);
  if (!first || !last) return false;
  // Both bounds are inclusive to the second. "9", "17" spans 32400 to 61200, so 17:00:00 matches
  // and 17:30 (63000) does not. A reversed range such as "22", "6" wraps past midnight.
  const long long seconds = (now.tm_hour * 60LL + now.tm_min) * 60 + now.tm_sec;
  return InRange(seconds, *first, *last, /*wraps=*/true);
}

}  // namespace platform::posix
