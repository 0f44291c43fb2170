// Runs against the lower-casing of the target being tested; both targets must agree.
#include "platform/case_fold.h"

#include <gtest/gtest.h>

namespace {

struct FoldCase {
  const char* input;  // UTF-8
  const char* lowered;
};

class LowerCaseTest : public testing::TestWithParam<FoldCase> {};

TEST_P(LowerCaseTest, LowersEachCodeUnit) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(platform::LowerCaseUtf8(c.input), c.lowered);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LowerCaseTest,
    testing::Values(FoldCase{"", ""}, FoldCase{"ABC xyz 019 /\\:", "abc xyz 019 /\\:"},
                    FoldCase{"\xC3\x80\xC3\x89\xC3\x8E\xC3\x96\xC3\x9C",  // ÀÉÎÖÜ
                             "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB6\xC3\xBC"},
                    FoldCase{"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",  // ПРИВЕТ
                             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
                    FoldCase{"\xCE\x91\xCE\x92\xCE\x93",  // ΑΒΓ
                             "\xCE\xB1\xCE\xB2\xCE\xB3"},
                    // Already lower, and a character without case.
                    FoldCase{"\xC3\xA9\xE6\x96\x87", "\xC3\xA9\xE6\x96\x87"},
                    // Outside the Basic Multilingual Plane: U+10400 DESERET CAPITAL LONG I.
                    FoldCase{"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"}));

// Mappings that do not lead back under upper-casing are not applied, as CharLowerBuffW does not
// apply them: the Kelvin and Ohm signs do not become k and omega, nor does dotted capital I
// become i.
INSTANTIATE_TEST_SUITE_P(
    OneToOneOnly, LowerCaseTest,
    testing::Values(FoldCase{"\xE2\x84\xAA", "\xE2\x84\xAA"},  // U+212A KELVIN SIGN
                    FoldCase{"\xE2\x84\xA6", "\xE2\x84\xA6"},  // U+2126 OHM SIGN
                    FoldCase{"\xE2\x84\xAB", "\xE2\x84\xAB"},  // U+212B ANGSTROM SIGN
                    FoldCase{"\xC4\xB0", "\xC4\xB0"},          // U+0130 I WITH DOT ABOVE
                    FoldCase{"\xE1\xBA\x9E", "\xE1\xBA\x9E"},  // U+1E9E CAPITAL SHARP S
                    FoldCase{"\xCF\xB4", "\xCF\xB4"},          // U+03F4 CAPITAL THETA SYMBOL
                    // Title-case U+01C5 stays; its capital U+01C4 becomes U+01C6.
                    FoldCase{"\xC7\x85\xC7\x84", "\xC7\x85\xC7\x86"},
                    // Capital A with ring above does become U+00E5.
                    FoldCase{"\xC3\x85", "\xC3\xA5"}));

TEST(LowerCaseUtf16Test, KeepsTheLengthAndLoneSurrogates) {
  const std::u16string input = u"A\xD800Z\u00C9\xDC00Q\U00010400";
  const std::u16string lowered = platform::LowerCaseUtf16(input);
  ASSERT_EQ(lowered.size(), input.size());
  EXPECT_EQ(lowered, std::u16string(u"a\xD800z\u00E9\xDC00q\U00010428"));
}

}  // namespace
