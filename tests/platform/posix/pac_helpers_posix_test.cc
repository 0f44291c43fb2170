// The helper functions a proxy script may call, each through the script engine as a script
// calls it, against a fake environment (names, own address, clock), so that nothing here asks
// the machine's DNS or depends on the day the test runs.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "platform/posix/pac_evaluator.h"
#include "platform/posix/pac_helpers.h"

namespace {

using platform::posix::EvaluatePacScript;
using platform::posix::kPacHeapLimit;
using platform::posix::PacEnvironment;

// Friday 15 March 2024, 13:45:30 UTC.
std::time_t FixedNow() {
  // timegm reads the fields as UTC whatever the machine's zone is, so the instant is the same
  // everywhere; tm_year counts from 1900 and tm_mon from zero, so 2 is the third month.
  std::tm parts{};
  parts.tm_year = 2024 - 1900;
  parts.tm_mon = 2;
  parts.tm_mday = 15;
  parts.tm_hour = 13;
  parts.tm_min = 45;
  parts.tm_sec = 30;
  return timegm(&parts);
}

// Stands in for the machine: names resolve only through the `names` map, the own address is fixed,
// and the clock returns `now`, so a test may change either member before evaluating.
class FakeEnvironment final : public PacEnvironment {
 public:
  // Counts every call in `lookups`, then answers only for keys of `names`; any other name gives
  // nullopt, which the cases expect to show up as dnsResolve null and isResolvable false.
  std::optional<std::string> ResolveIpv4(const std::string& host) override {
    ++lookups;
    const auto found = names.find(host);
    if (found == names.end()) return std::nullopt;
    return found->second;
  }
  // isInNet cases resolve through this fake, so the fixed own address also sits inside the mask
  // tested for 'printer'.
  std::string MyIpAddress() override { return "192.168.7.9"; }
  std::time_t Now() override { return now; }

  std::map<std::string, std::string> names = {{"intranet.corp.test", "10.1.2.3"},
                                              {"printer", "192.168.7.20"}};
  std::time_t now = FixedNow();
  int lookups = 0;
};

// The string form of a JavaScript expression evaluated in a proxy script.
std::string Evaluate(PacEnvironment& environment, const std::string& expression) {
  // Wrapping the expression in String() makes every result come back as text: a boolean gives
  // "true", String(null) gives "null" and alert's result gives "undefined". The url and host
  // passed in are fixed because these expressions ignore them.
  const std::string script =
      "function FindProxyForURL(url, host) { return String(" + expression + "); }";
  std::string answer;
  std::string failure;
  // On failure the answer returned is empty, as the failing-script test shows, and the failure
  // text is printed next to the expression.
  EXPECT_TRUE(EvaluatePacScript(script, "https://h.test/p", "h.test", environment, kPacHeapLimit,
                                answer, failure))
      << expression << ": " << failure;
  return answer;
}

// One expression and the exact text its String() form must give.
struct HelperCase {
  const char* expression;
  const char* expected;
};

const HelperCase kNameCases[] = {
    {"isPlainHostName('www')", "true"},
    {"isPlainHostName('www.corp.test')", "false"},
    {"isPlainHostName('')", "true"},
    {"dnsDomainIs('www.corp.test', '.corp.test')", "true"},
    {"dnsDomainIs('WWW.Corp.Test', '.corp.test')", "true"},
    {"dnsDomainIs('www', '.corp.test')", "false"},
    {"dnsDomainIs('www.corp.test.evil', '.corp.test')", "false"},
    {"localHostOrDomainIs('www.corp.test', 'www.corp.test')", "true"},
    {"localHostOrDomainIs('www', 'www.corp.test')", "true"},
    {"localHostOrDomainIs('www.other.test', 'www.corp.test')", "false"},
    {"localHostOrDomainIs('ww', 'www.corp.test')", "false"},
    {"localHostOrDomainIs('home', 'www.corp.test')", "false"},
    {"dnsDomainLevels('www')", "0"},
    {"dnsDomainLevels('www.corp.test')", "2"},
    {"shExpMatch('http://home.corp.test/x/y', '*/x/*')", "true"},
    {"shExpMatch('www.corp.test', '*.corp.test')", "true"},
    {"shExpMatch('corp.test', '*.corp.test')", "false"},
    {"shExpMatch('abc', 'a?c')", "true"},
    {"shExpMatch('abbc', 'a?c')", "false"},
    {"shExpMatch('', '*')", "true"},
    {"shExpMatch('abc', '')", "false"},
    {"shExpMatch('a.b', 'a.b')", "true"},
    {"shExpMatch('axb', 'a.b')", "false"},
    {"shExpMatch('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', '*a*a*a*a*a*a*a*b')", "false"},
    {"isResolvable('intranet.corp.test')", "true"},
    {"isResolvable('nowhere.corp.test')", "false"},
    {"isResolvable('10.0.0.1')", "true"},
    {"dnsResolve('intranet.corp.test')", "10.1.2.3"},
    {"dnsResolve('nowhere.corp.test')", "null"},
    {"dnsResolve('127.0.0.1')", "127.0.0.1"},
    {"myIpAddress()", "192.168.7.9"},
    {"isInNet('intranet.corp.test', '10.0.0.0', '255.0.0.0')", "true"},
    {"isInNet('intranet.corp.test', '10.2.0.0', '255.255.0.0')", "false"},
    {"isInNet('192.168.7.200', '192.168.7.0', '255.255.255.0')", "true"},
    {"isInNet('printer', '192.168.7.0', '255.255.255.0')", "true"},
    {"isInNet('nowhere.corp.test', '0.0.0.0', '0.0.0.0')", "false"},
    {"isInNet('10.1.2.3', '10.0.0.0', 'not-a-mask')", "false"},
    {"isInNet('10.1.2.3', '10.0.0', '255.0.0.0')", "false"},
    {"isInNet('10.1.2.3', '10.0.0.0.0', '255.0.0.0')", "false"},
    {"isInNet('10.1.2.3', '10.0.0.256', '255.0.0.0')", "false"},
    {"alert('hello')", "undefined"},
};

// One environment serves every case, which works because no case changes its names or clock.
TEST(PacHelpersTest, NameAndAddressHelpers) {
  FakeEnvironment environment;
  for (const HelperCase& c : kNameCases) {
    // The streamed expression names the failing case, since a loop of EXPECT_EQ otherwise shows
    // only the values.
    EXPECT_EQ(Evaluate(environment, c.expression), c.expected) << c.expression;
  }
}

// The fixed time is Friday 15 March 2024, 13:45:30 GMT.
const HelperCase kGmtTimeCases[] = {
    {"weekdayRange('FRI', 'GMT')", "true"},
    {"weekdayRange('THU', 'GMT')", "false"},
    {"weekdayRange('MON', 'FRI', 'GMT')", "true"},
    {"weekdayRange('SAT', 'THU', 'GMT')", "false"},
    {"weekdayRange('THU', 'MON', 'GMT')", "true"},  // wraps over the weekend
    {"weekdayRange('fri', 'GMT')", "true"},
    {"weekdayRange('FRIDAY', 'GMT')", "false"},
    {"weekdayRange()", "false"},
    {"dateRange(15, 'GMT')", "true"},
    {"dateRange(16, 'GMT')", "false"},
    {"dateRange('MAR', 'GMT')", "true"},
    {"dateRange('APR', 'GMT')", "false"},
    {"dateRange(2024, 'GMT')", "true"},
    {"dateRange(2023, 'GMT')", "false"},
    {"dateRange(1, 15, 'GMT')", "true"},
    {"dateRange(16, 31, 'GMT')", "false"},
    {"dateRange(28, 16, 'GMT')", "true"},  // wraps over the month's end
    {"dateRange('JAN', 'MAR', 'GMT')", "true"},
    {"dateRange('NOV', 'FEB', 'GMT')", "false"},
    {"dateRange('NOV', 'MAR', 'GMT')", "true"},  // wraps over the year's end
    {"dateRange(2020, 2024, 'GMT')", "true"},
    {"dateRange(2025, 2020, 'GMT')", "false"},  // years do not wrap
    {"dateRange(1, 'MAR', 15, 'MAR', 'GMT')", "true"},
    {"dateRange(16, 'MAR', 1, 'APR', 'GMT')", "false"},
    {"dateRange('FEB', 2024, 'APR', 2024, 'GMT')", "true"},
    {"dateRange('APR', 2024, 'FEB', 2025, 'GMT')", "false"},
    {"dateRange(15, 'MAR', 2024, 15, 'MAR', 2024, 'GMT')", "true"},
    {"dateRange(14, 'MAR', 2023, 14, 'MAR', 2024, 'GMT')", "false"},
    {"dateRange('MAR', 15, 'GMT')", "false"},              // fields out of order
    {"dateRange(1, 'MAR', 'APR', 'GMT')", "false"},        // odd count
    {"dateRange(1, 'MAR', 'APR', 2024, 'GMT')", "false"},  // sides of different fields
    {"dateRange(0, 'GMT')", "false"},
    {"dateRange(1, 2, 3, 4, 5, 6, 7, 'GMT')", "false"},
    {"timeRange(13, 'GMT')", "true"},
    {"timeRange(14, 'GMT')", "false"},
    {"timeRange(9, 17, 'GMT')", "true"},
    {"timeRange(14, 17, 'GMT')", "false"},
    {"timeRange(22, 14, 'GMT')", "true"},  // wraps over midnight
    {"timeRange(13, 45, 13, 46, 'GMT')", "true"},
    {"timeRange(13, 46, 14, 0, 'GMT')", "false"},
    {"timeRange(13, 45, 30, 13, 45, 30, 'GMT')", "true"},
    {"timeRange(13, 45, 31, 13, 50, 0, 'GMT')", "false"},
    {"timeRange(24, 25, 'GMT')", "false"},
    {"timeRange(13, 60, 14, 0, 'GMT')", "false"},
    {"timeRange(1, 2, 3, 'GMT')", "false"},
};

// The GMT table's worked ranges: the time is a Friday at 13:45:30 on day 15, so
// weekdayRange('THU','MON') covers THU through MON and includes Friday; dateRange(28, 16) covers
// 28 to the month's end and then 1 to 16, which holds 15; timeRange(13) holds for the whole hour
// 13; and timeRange(13, 45, 31, ...) starts one second after 13:45:30, so it is false. Only the
// three-letter day names count, so 'FRIDAY' is false.
TEST(PacHelpersTest, DateAndTimeRangesInGmt) {
  FakeEnvironment environment;
  for (const HelperCase& c : kGmtTimeCases) {
    EXPECT_EQ(Evaluate(environment, c.expression), c.expected) << c.expression;
  }
}

// Without 'GMT' the helpers use local time, so the expected day, month and hour are taken from
// localtime_r of the same fixed instant; the test then holds in whatever zone the machine runs.
TEST(PacHelpersTest, RangesWithoutGmtUseLocalTime) {
  FakeEnvironment environment;
  std::tm local{};
  localtime_r(&environment.now, &local);
  static const char* kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string day = kDays[local.tm_wday];
  // The modulo wraps Saturday (6) to Sunday (0), so the day after is never the same as today.
  const std::string nextDay = kDays[(local.tm_wday + 1) % 7];
  EXPECT_EQ(Evaluate(environment, "weekdayRange('" + day + "')"), "true");
  EXPECT_EQ(Evaluate(environment, "weekdayRange('" + nextDay + "')"), "false");
  // Builds "day, 'MON'", for example "5, 'JAN'" when tm_mday is 5 and tm_mon is 0; it is used
  // twice, giving a range from today to today.
  const std::string today = std::to_string(local.tm_mday) + ", '" + kMonths[local.tm_mon] + "'";
  EXPECT_EQ(Evaluate(environment, "dateRange(" + today + ", " + today + ")"), "true");
  // The next year can never contain the fixed instant, whatever the zone.
  EXPECT_EQ(Evaluate(environment, "dateRange(" + std::to_string(local.tm_year + 1900 + 1) + ")"),
            "false");
  EXPECT_EQ(Evaluate(environment, "timeRange(" + std::to_string(local.tm_hour) + ")"), "true");
  // The modulo turns hour 23 into 0, so the hour after is always a different hour.
  EXPECT_EQ(Evaluate(environment, "timeRange(" + std::to_string((local.tm_hour + 1) % 24) + ")"),
            "false");
}

// A script may define and call its own functions next to the built-in helpers, and it gets the url
// and host verbatim: 'h.test' has a dot, so pick() chooses the proxy, and the url is appended
// unchanged.
TEST(PacHelpersTest, ScriptGetsTheUrlAndHostAndItsOwnFunctions) {
  FakeEnvironment environment;
  const std::string script =
      "function pick(h) { return isPlainHostName(h) ? 'DIRECT' : 'PROXY 127.0.0.1:3128'; }\n"
      "function FindProxyForURL(url, host) { return pick(host) + '; ' + url; }";
  std::string answer;
  std::string failure;
  ASSERT_TRUE(EvaluatePacScript(script, "https://h.test/p", "h.test", environment, kPacHeapLimit,
                                answer, failure))
      << failure;
  EXPECT_EQ(answer, "PROXY 127.0.0.1:3128; https://h.test/p");
}

// A named script that must make evaluation fail; the name labels the case through SCOPED_TRACE.
struct FailingScript {
  const char* name;
  const char* script;
};

// A returned number or null fails like a syntax error or a throw, because only a string is an
// answer; the last three either recurse or grow without end and must be stopped inside the engine.
const FailingScript kFailingScripts[] = {
    {"syntax error", "function FindProxyForURL(url, host) { return 'DIRECT'"},
    {"no function", "var x = 1;"},
    {"not a function", "var FindProxyForURL = 'PROXY a:1';"},
    {"throws", "function FindProxyForURL(url, host) { throw new Error('no'); }"},
    {"number", "function FindProxyForURL(url, host) { return 42; }"},
    {"null", "function FindProxyForURL(url, host) { return null; }"},
    {"deep recursion",
     "function f(n) { return f(n + 1) + 1; }\n"
     "function FindProxyForURL(url, host) { return String(f(0)); }"},
    {"huge allocation",
     "function FindProxyForURL(url, host) {\n"
     "  var s = 'x'; while (true) { s = s + s; } }"},
    {"many objects",
     "var keep = [];\n"
     "function FindProxyForURL(url, host) {\n"
     "  while (true) { keep.push({a: keep.length, b: [1, 2, 3]}); } }"},
};

// Each failing script must return false, clear the answer that held "stale", and give a non-empty
// reason.
TEST(PacHelpersTest, FailingScriptsGiveNoAnswer) {
  FakeEnvironment environment;
  for (const FailingScript& c : kFailingScripts) {
    SCOPED_TRACE(c.name);
    std::string answer = "stale";
    std::string failure;
    // An 8 MiB heap limit, so the endless doubling and the growing array run into it quickly.
    EXPECT_FALSE(EvaluatePacScript(c.script, "https://h.test/p", "h.test", environment,
                                   8 * 1024 * 1024, answer, failure));
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(failure.empty());
  }
}

}  // namespace
