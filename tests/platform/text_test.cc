/*
 * Checks the UTF-8/UTF-16 conversions. Well-formed strings must round-trip both ways and give
 * matching UTF-16 lengths, and ill-formed input must become replacement characters. Each case runs
 * under a trace with its name, so a failure names its input.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// The cases cover each UTF-8 sequence length, including one that needs a surrogate pair in UTF-16
// and so takes two code units.
const TextCase kRoundTrips[] = {
    {"empty", "", u""},
    {"ascii", "C:\\Quarantine", u"C:\\Quarantine"},
    {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
    {"three-byte", "\xE6\x96\x87\xE4\xBB\xB6", u"\u6587\u4EF6"},
    {"supplementary", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
};

TEST(TextTest, ConvertsBothWays) {
  for (const TextCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.utf8);
  }
}

// Each offending byte becomes its own replacement character. For example, the three-byte encoded
// surrogate gives three, and the truncated tail gives two.
TEST(TextTest, IllFormedUtf8BecomesReplacementCharacters) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated tail", "a\xE6\x96", u"a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(TextTest, LoneSurrogateBecomesReplacementCharacter) {
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
}

TEST(TextTest, Utf16LengthCountsCodeUnits) {
  for (const TextCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::Utf16Length(c.utf8), c.utf16.size());
  }
}

}  // namespace
