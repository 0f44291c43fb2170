// A proxy script's answer turned into a proxy list: which entries are kept, how they are
// written, and which are named as skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/pac_result.h"

namespace {

using platform::posix::kPacMaxNamedEntryLength;
using platform::posix::kPacMaxProxies;
using platform::posix::kPacMaxSkippedEntries;
using platform::posix::ParsePacResult;

// An answer string, the proxy list it must give, whether that list has a proxy, and the entries
// named as skipped, in order.
struct ResultCase {
  const char* answer;
  const char* proxy;
  bool hasProxy;
  std::vector<std::string> skipped;
};

// The cases show the rules: entries split at ';', keywords ignore case, blanks and empty entries
// are dropped, DIRECT is dropped without being named, a missing port becomes 80, a port must be 1
// to 65535 in digits only, and SOCKS, SOCKS5, HTTPS and malformed entries are named. A newline is
// not a separator, so "PROXY a:1\nPROXY b:2" is one bad entry, and control bytes in a named entry
// appear as '?'.
const ResultCase kCases[] = {
    {"PROXY 127.0.0.1:8888", "127.0.0.1:8888;", true, {}},
    {"PROXY 127.0.0.1:8888; DIRECT", "127.0.0.1:8888;", true, {}},
    {"PROXY a.example:1;PROXY b.example:2", "a.example:1;b.example:2;", true, {}},
    {"HTTP a.example:3128;", "a.example:3128;", true, {}},
    {"proxy a.example:1; http b.example:2; direct", "a.example:1;b.example:2;", true, {}},
    {"  PROXY\ta.example:1  ;  ;;DIRECT;", "a.example:1;", true, {}},
    {"PROXY a.example", "a.example:80;", true, {}},
    {"PROXY [::1]:8080", "[::1]:8080;", true, {}},
    {"PROXY [::1]", "[::1]:80;", true, {}},
    {"DIRECT", "", false, {}},
    {"DIRECT;", "", false, {}},
    {"", "", false, {}},
    {" ; ; ", "", false, {}},
    {"SOCKS 10.0.0.1:1080", "", false, {"SOCKS 10.0.0.1:1080"}},
    {"SOCKS5 s:1; PROXY p:2; HTTPS h:443; DIRECT", "p:2;", true, {"SOCKS5 s:1", "HTTPS h:443"}},
    {"PROXY", "", false, {"PROXY"}},
    {"PROXY a.example:", "", false, {"PROXY a.example:"}},
    {"PROXY a.example:0", "", false, {"PROXY a.example:0"}},
    {"PROXY a.example:65536", "", false, {"PROXY a.example:65536"}},
    {"PROXY a.example:65535", "a.example:65535;", true, {}},
    {"PROXY a.example:8x", "", false, {"PROXY a.example:8x"}},
    {"PROXY a b:1", "", false, {"PROXY a b:1"}},
    {"PROXY a/b:1", "", false, {"PROXY a/b:1"}},
    {"PROXY [zz]:1", "", false, {"PROXY [zz]:1"}},
    {"DIRECT now", "", false, {"DIRECT now"}},
    {"garbage", "", false, {"garbage"}},
    {"PROXY a:1\nPROXY b:2", "", false, {"PROXY a:1?PROXY b:2"}},
    {"evil\x1b[2J", "", false, {"evil?[2J"}},
};

// Each case checks all three outputs, so a kept entry that is also named, or the reverse, fails.
TEST(PacResultTest, EntriesAreKeptDroppedOrSkipped) {
  for (const ResultCase& c : kCases) {
    SCOPED_TRACE(c.answer);
    const auto list = ParsePacResult(c.answer);
    EXPECT_EQ(list.proxy, c.proxy);
    EXPECT_EQ(list.hasProxy, c.hasProxy);
    EXPECT_EQ(list.skippedEntries, c.skipped);
  }
}

// Three proxies too many, then more SOCKS entries than may be named, then one long HTTPS entry.
TEST(PacResultTest, ProxiesAndNamedEntriesAreBounded) {
  std::string answer;
  for (std::size_t i = 0; i < kPacMaxProxies + 3; ++i) {
    answer += "PROXY p" + std::to_string(i) + ":1; ";
  }
  for (std::size_t i = 0; i < kPacMaxSkippedEntries + 5; ++i) answer += "SOCKS s:1; ";
  answer += "HTTPS " + std::string(500, 'h') + ":1";
  const auto list = ParsePacResult(answer);

  std::string expected;
  // Only the first kPacMaxProxies proxies are kept, each written as "host:port;".
  for (std::size_t i = 0; i < kPacMaxProxies; ++i) expected += "p" + std::to_string(i) + ":1;";
  EXPECT_EQ(list.proxy, expected);
  ASSERT_EQ(list.skippedEntries.size(), kPacMaxSkippedEntries);
  // The proxies beyond the limit are the first skipped ones.
  EXPECT_EQ(list.skippedEntries[0], "PROXY p" + std::to_string(kPacMaxProxies) + ":1");
  // The named list is already full before the long HTTPS entry, so the last name is a SOCKS entry
  // and the long one is not named.
  EXPECT_EQ(list.skippedEntries.back(), "SOCKS s:1");

  // Alone, the long entry is named but cut to kPacMaxNamedEntryLength, which the prefix check
  // fixes at 100 characters.
  const auto longEntry = ParsePacResult("HTTPS " + std::string(500, 'h') + ":1");
  ASSERT_EQ(longEntry.skippedEntries.size(), 1u);
  EXPECT_EQ(longEntry.skippedEntries[0].size(), kPacMaxNamedEntryLength);
  EXPECT_EQ(longEntry.skippedEntries[0], ("HTTPS " + std::string(500, 'h')).substr(0, 100));
}

}  // namespace
