// Where auto-detection looks: the search domains of a resolver configuration, and the WPAD
// script URLs under each domain and its parents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/wpad_candidates.h"

namespace {

using platform::posix::kWpadMaxCandidates;
using platform::posix::SearchDomainsFromResolverConf;
using platform::posix::WpadScriptUrls;

// domains is the exact list expected, in order.
struct ConfCase {
  const char* name;
  const char* text;
  std::vector<std::string> domains;
};

// Some rules these cases fix: the last "search" or "domain" line replaces earlier ones, and names
// are lower-cased with a trailing dot dropped. A keyword must be a whole word, and text after # or
// ; is ignored. For example, "x." keeps "x", while labels that are empty, or that start or end
// with a hyphen, or that hold _, / or control bytes are refused.
const ConfCase kConfCases[] = {
    {"search", "nameserver 10.0.0.1\nsearch corp.example.test\n", {"corp.example.test"}},
    {"domain", "domain corp.example.test", {"corp.example.test"}},
    {"several",
     "search a.example.test\tb.example.test  c.example.test\n",
     {"a.example.test", "b.example.test", "c.example.test"}},
    {"last line wins", "search a.example.test\ndomain b.example.test\n", {"b.example.test"}},
    {"last line wins again", "domain b.example.test\nsearch a.example.test\n", {"a.example.test"}},
    {"comments",
     "# search x.example.test\n; domain y.example.test\nsearch z.example.test # n\n",
     {"z.example.test"}},
    {"case and trailing dot", "search Corp.Example.TEST.\r\n", {"corp.example.test"}},
    {"nothing", "nameserver 127.0.0.1\noptions ndots:1\n", {}},
    {"empty", "", {}},
    {"keyword only", "search\n", {}},
    {"not names",
     "search a..b .x x.. -a.test a-.test a_b.test a/b.test x. ok.test a\x01.test .\n",
     {"x", "ok.test"}},
    {"prefix is not a keyword", "searching a.example.test\nsearch_x b.example.test\n", {}},
};

TEST(WpadCandidatesTest, SearchDomainsOfTheResolverConfiguration) {
  for (const ConfCase& c : kConfCases) {
    EXPECT_EQ(SearchDomainsFromResolverConf(c.text), c.domains) << c.name;
  }
}

// 63 characters is the DNS limit for one label. One more and the whole domain is refused.
TEST(WpadCandidatesTest, LongLabelsAreRefused) {
  const std::string longLabel(64, 'a');
  const std::string okLabel(63, 'a');
  EXPECT_TRUE(SearchDomainsFromResolverConf("search " + longLabel + ".test").empty());
  EXPECT_EQ(SearchDomainsFromResolverConf("search " + okLabel + ".test"),
            std::vector<std::string>{okLabel + ".test"});
}

// A domain with n labels gives n−1 URLs, from the full name down to two labels. For example,
// a.b.example.test gives three.
TEST(WpadCandidatesTest, EachDomainAndItsParentsDownToTwoLabels) {
  EXPECT_EQ(WpadScriptUrls({"a.b.example.test"}),
            (std::vector<std::string>{"http://wpad.a.b.example.test/wpad.dat",
                                      "http://wpad.b.example.test/wpad.dat",
                                      "http://wpad.example.test/wpad.dat"}));
  EXPECT_EQ(WpadScriptUrls({"example.test"}),
            std::vector<std::string>{"http://wpad.example.test/wpad.dat"});
  // A single label would ask a whole top-level domain.
  EXPECT_TRUE(WpadScriptUrls({"test"}).empty());
  // An empty domain list gives no URLs.
  EXPECT_TRUE(WpadScriptUrls({}).empty());
  // Shared parents are asked once, in first-seen order.
  EXPECT_EQ(WpadScriptUrls({"a.example.test", "b.example.test"}),
            (std::vector<std::string>{"http://wpad.a.example.test/wpad.dat",
                                      "http://wpad.example.test/wpad.dat",
                                      "http://wpad.b.example.test/wpad.dat"}));
}

// The 17-label domain would give 16 names. The list instead stops at kWpadMaxCandidates, keeping
// the longest first, so it ends at the six-label l.m.n.o.p.test.
TEST(WpadCandidatesTest, CandidatesAreBounded) {
  const auto urls = WpadScriptUrls({"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.test"});
  ASSERT_EQ(urls.size(), kWpadMaxCandidates);
  EXPECT_EQ(urls.front(), "http://wpad.a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.test/wpad.dat");
  EXPECT_EQ(urls.back(), "http://wpad.l.m.n.o.p.test/wpad.dat");
}

}  // namespace
