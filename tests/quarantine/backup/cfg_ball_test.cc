/*
 * Tests the CfgBall text store of sections and keys through its public calls: loading and saving
 * UTF-8, reading values as strings or as integers of a chosen width, editing and deleting entries,
 * listing sections and keys, use from several threads and reference counting. Every test makes its
 * own ball with CreateCfgBallImp, so no state passes between tests. The helpers wrap the two-call
 * pattern the interface uses, in which a null buffer of size zero asks for the full size and a
 * second call copies. Parameterised suites hold tables of input text, the lookup or edit, and the
 * result expected.
 */
#include "quarantine/backup/cfg_ball.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quarantine {
namespace {

// Passes the length explicitly, so zero bytes inside the text are loaded and do not end it. A
// failed load is only a nonfatal expectation, so the test goes on with whatever the ball holds.
CfgBallRef Loaded(const std::string& utf8) {
  CfgBallRef ball(CreateCfgBallImp());
  EXPECT_TRUE(ball);
  EXPECT_TRUE(ball->LoadUtf8(utf8.data(), static_cast<std::uint32_t>(utf8.size())));
  return ball;
}

// The first call, with no buffer, returns the length in UTF-16 units. The second must copy exactly
// that many, with no terminator in the string.
std::u16string Text(CfgBall& ball) {
  std::u16string text(ball.GetText(nullptr, 0), u'\0');
  EXPECT_EQ(ball.GetText(text.data(), static_cast<std::uint32_t>(text.size())), text.size());
  return text;
}

// Same pattern in bytes. SaveUtf8 reports the full encoded size even when the buffer is shorter,
// as the save test below shows.
std::string Utf8(CfgBall& ball) {
  std::string bytes(ball.SaveUtf8(nullptr, 0), '\0');
  EXPECT_EQ(ball.SaveUtf8(bytes.data(), static_cast<std::uint32_t>(bytes.size())), bytes.size());
  return bytes;
}

// The value of an entry, or "<absent>".
std::u16string Value(CfgBall& ball, const char16_t* section, const char16_t* key) {
  // The length counts a terminator, so "1" gives 2 and zero means the entry is absent. The resize
  // below then drops that terminator from the copy.
  const std::uint32_t length = ball.GetValueLength(section, key);
  if (length == 0) return u"<absent>";
  std::u16string value(length, u'\0');
  EXPECT_TRUE(ball.GetString(section, key, value.data(), length));
  value.resize(length - 1);
  return value;
}

// Takes ownership of the iterator, which is released when `held` goes out of scope. Names of 64
// units or more come back truncated, because Next cuts them to the buffer.
std::vector<std::u16string> Names(CfgBallIterator* iterator) {
  CfgBallIteratorRef held(iterator);
  std::vector<std::u16string> names;
  char16_t name[64];
  while (held->Next(name, 64)) names.emplace_back(name);
  return names;
}

// Widths 1 (a boolean), 8, 16, 32 and 64, or their negative forms, select how many bytes
// GetInteger writes.
struct IntegerCase {
  const char* entry;  // the value text after "N="
  int width;
  std::uint64_t expected;  // the bits stored, zero-extended
};

class CfgBallIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(CfgBallIntegerTest, ReadsTheValueAtItsWidth) {
  const IntegerCase& c = GetParam();
  CfgBallRef ball = Loaded(std::string("[S]\nN=") + c.entry + "\n");
  // Prefills with a pattern so that any byte written beyond the width shows up in `kept`.
  std::uint64_t out = 0xA5A5A5A5A5A5A5A5u;
  ASSERT_TRUE(ball->GetInteger(u"S", u"N", c.width, &out));
  // Width 1 or ±8 gives 1 byte, ±16 gives 2, ±32 gives 4 and 64 gives 8. For example, -32 becomes
  // 32 / 8 = 4.
  const int bytes = c.width == 1 ? 1 : (c.width < 0 ? -c.width : c.width) / 8;
  // The pattern bytes above the width that must survive. Width 16 leaves 0xA5A5A5A5A5A50000. The
  // 8-byte case is handled apart because shifting by 64 is undefined.
  const std::uint64_t kept = bytes == 8 ? 0 : (0xA5A5A5A5A5A5A5A5u >> (bytes * 8)) << (bytes * 8);
  // The low bytes that hold the value. Width 16 gives (1 << 16) - 1 = 0xFFFF.
  const std::uint64_t mask = bytes == 8 ? ~0ull : (1ull << (bytes * 8)) - 1;
  EXPECT_EQ(out & mask, c.expected) << c.entry;
  EXPECT_EQ(out & ~mask, kept) << "wrote beyond the width for " << c.entry;
}

// Hexadecimal needs a 0x prefix or an H suffix: "1F" reads as decimal 1, and "12h" as 0x12 = 18.
// At width 1 any nonzero value gives 1, so "0x100" gives 1 there but 0 at width 8, where only its
// low byte is kept. The word cases pin down exactly which words count: "t" gives 1 while "Trump"
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Values, CfgBallIntegerTest,
    testing::Values(
        // The boolean words, by their first letter.
        IntegerCase{"yes", 1, 1}, IntegerCase{"Y", 1, 1}, IntegerCase{"Yesterday", 64, 1},
        IntegerCase{"No thanks", 1, 0}, IntegerCase{"n", 64, 0}, IntegerCase{"o", 1, 0},
        IntegerCase{"on", 64, 1}, IntegerCase{"ON", 1, 1}, IntegerCase{"off", 64, 0},
        IntegerCase{"TRUE", 64, 1}, IntegerCase{"t", 64, 1}, IntegerCase{"false", 1, 0},
        IntegerCase{"F", 64, 0}, IntegerCase{"Fred", 64, 0}, IntegerCase{"Trump", 64, 0},
        // Hexadecimal and decimal forms.
        IntegerCase{"0x1F", 64, 31}, IntegerCase{"0X1f", 32, 31}, IntegerCase{"1FH", 64, 31},
        IntegerCase{"1fh", 64, 31}, IntegerCase{"31", 64, 31}, IntegerCase{"0x", 64, 0},
        IntegerCase{"0xg", 64, 0}, IntegerCase{"1F", 64, 1}, IntegerCase{"7h", 64, 7},
        IntegerCase{"12h", 64, 18}, IntegerCase{"1H", 64, 1}, IntegerCase{"42abc", 64, 42},
        IntegerCase{"  17  ", 64, 17}, IntegerCase{"", 64, 0}, IntegerCase{"abc", 64, 0},
        // Signs and widths.
        IntegerCase{"-5", 32, 0xFFFFFFFBu}, IntegerCase{"-5", -32, 0xFFFFFFFBu},
        IntegerCase{"-5", 64, 0xFFFFFFFFFFFFFFFBu}, IntegerCase{"+12", 64, 12},
        IntegerCase{"-0x10", 64, 0xFFFFFFFFFFFFFFF0u}, IntegerCase{"0x12345", 16, 0x2345},
        IntegerCase{"0x1FF", 8, 0xFF}, IntegerCase{"0x1FF", -8, 0xFF}, IntegerCase{"0x100", 8, 0},
        IntegerCase{"0x100", 1, 1}, IntegerCase{"0", 1, 0},
        IntegerCase{"70000", -16, 70000 & 0xFFFF},
        // An overlong number wraps around instead of misbehaving.
        IntegerCase{"0x1FFFFFFFFFFFFFFFF", 64, 0xFFFFFFFFFFFFFFFFu},
        IntegerCase{"-9223372036854775808", 64, 0x8000000000000000u},
        // Quotes are dropped before the number is read.
        IntegerCase{"\" 9 \"", 64, 9}));

// GetInteger refuses widths 0, 2, -1, 4, 48 and 128, although SetInteger accepts -1 below.
// Refusals and missing sections or keys all leave `out` at 77.
TEST(CfgBallIntegers, RefusesOtherWidthsAndLeavesMissingEntriesUntouched) {
  CfgBallRef ball = Loaded("[S]\nN=3\n");
  std::int64_t out = 77;
  for (int width : {0, 2, -1, 4, 48, 128}) {
    EXPECT_FALSE(ball->GetInteger(u"S", u"N", width, &out)) << width;
  }
  EXPECT_FALSE(ball->GetInteger(u"S", u"Missing", 64, &out));
  EXPECT_FALSE(ball->GetInteger(u"Other", u"N", 64, &out));
  EXPECT_EQ(out, 77);
}

// `name` becomes the test name through the suite's name generator.
struct LookupCase {
  const char* name;
  std::string text;
  const char16_t* section;
  const char16_t* key;
  const char16_t* expected;  // "<absent>" when the entry is not found
};

class CfgBallLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(CfgBallLookupTest, FindsTheFirstMatchingEntry) {
  const LookupCase& c = GetParam();
  CfgBallRef ball = Loaded(c.text);
  EXPECT_EQ(Value(*ball, c.section, c.key), c.expected);
}

// Lookups ignore case, including the Cyrillic and Greek pairs below. They search every occurrence
// of a section, as SecondOccurrence shows. The first matching key wins, so "K=1" beats "k=2". Only
// a pair of quotes around the whole value is stripped. Blanks around keys and values are trimmed,
// and so are zero characters at the end of the value.
INSTANTIATE_TEST_SUITE_P(
    Grammar, CfgBallLookupTest,
    testing::Values(LookupCase{"CaseInsensitive", "[Details]\nNumberOfFiles=3\n", u"details",
                               u"NUMBEROFFILES", u"3"},
                    LookupCase{"CommentAfterBlanks", "[Details]\n  \t;NumberOfFiles=3\n",
                               u"Details", u"NumberOfFiles", u"<absent>"},
                    LookupCase{"HashComment", "[Details]\n#A=1\n", u"Details", u"#A", u"<absent>"},
                    LookupCase{"SecondOccurrence", "[Details]\nA=1\n[Other]\nB=2\n[Details]\nB=3\n",
                               u"Details", u"B", u"3"},
                    LookupCase{"FirstWins", "[S]\nK=1\nk=2\n", u"S", u"K", u"1"},
                    LookupCase{"QuotedKeepsBlanks", "[S]\nK=\"  a b  \"\n", u"S", u"K", u"  a b  "},
                    LookupCase{"OneQuoteStays", "[S]\nK=\"\n", u"S", u"K", u"\""},
                    LookupCase{"EmptyQuotes", "[S]\nK=\"\"\n", u"S", u"K", u""},
                    LookupCase{"InnerQuotesStay", "[S]\nK=a\"b\"\n", u"S", u"K", u"a\"b\""},
                    LookupCase{"BlanksAroundKeyAndValue", "[S]\r\n  Key \t=  \t value here \r\n",
                               u"S", u"Key", u"value here"},
                    LookupCase{"EqualsInValue", "[S]\nK=a=b\n", u"S", u"K", u"a=b"},
                    LookupCase{"NoKeyBeforeEquals", "[S]\n=5\n", u"S", u"", u"<absent>"},
                    LookupCase{"BlankKeyBeforeEquals", "[S]\n  =5\n", u"S", u"", u"<absent>"},
                    LookupCase{"EmptyValue", "[S]\nK=\n", u"S", u"K", u""},
                    LookupCase{"LineWithoutEquals", "[S]\nK\n", u"S", u"K", u"<absent>"},
                    LookupCase{"BeforeFirstHeader", "K=1\n[S]\nK=2\n", u"", u"K", u"1"},
                    LookupCase{"NullSectionIsEmpty", "K=1\n", nullptr, u"K", u"<absent>"},
                    LookupCase{"HeaderWithoutBracket", "[Open\nK=1\n", u"Open", u"K", u"1"},
                    LookupCase{"HeaderTextAfterBracket", "[S] trailing\nK=1\n", u"S", u"K", u"1"},
                    LookupCase{"IndentedHeader", "  [S]  \nK=1\n", u"S", u"K", u"1"},
                    LookupCase{"SectionLengthMatters", "[Sec]\nK=1\n", u"Se", u"K", u"<absent>"},
                    LookupCase{"KeyLengthMatters", "[S]\nKey=1\n", u"S", u"Ke", u"<absent>"},
                    LookupCase{"OtherSection", "[A]\nK=1\n[B]\n", u"B", u"K", u"<absent>"},
                    LookupCase{"LastLineWithoutNewline", "[S]\nK=end", u"S", u"K", u"end"},
                    LookupCase{"CyrillicCase", "[Раздел]\nКлюч=1\n", u"РАЗДЕЛ", u"ключ", u"1"},
                    LookupCase{"DotlessIUpperCasesToI", "[S]\nfıle=1\n", u"S", u"FILE", u"1"},
                    LookupCase{"DotlessIIsNotDottedI", "[S]\nı=1\n", u"S", u"İ", u"<absent>"},
                    LookupCase{"LongS", "[S]\nſize=1\n", u"S", u"SIZE", u"1"},
                    LookupCase{"MicroSign", "[S]\nµ=1\n", u"S", u"Μ", u"1"},
                    LookupCase{"GreekFinalSigma", "[ΟΔΟΣ]\nK=1\n", u"οδος", u"K", u"1"},
                    LookupCase{"GreekTonos", "[Όνομα]\nΆλφα=1\n", u"όνομα", u"άλφα", u"1"},
                    LookupCase{"GreekDialytika", "[S]\nϊϋ=1\n", u"S", u"ΪΫ", u"1"},
                    LookupCase{"CyrillicExtended", "[Ѣ]\nҐӘӁ=1\n", u"ѣ", u"ґәӂ", u"1"},
                    LookupCase{"ZeroCharactersTrimmed", std::string("[S]\nK=v\0\0\n", 10), u"S",
                               u"K", u"v"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// Here a null section or key gives length 0, even though GetString and GetInteger below accept a
// null section as the empty one. With the empty section, "1" gives 2, counting the terminator.
TEST(CfgBallLookup, NullSectionOrKeyGivesNoValueLength) {
  CfgBallRef ball = Loaded("K=1\n");
  EXPECT_EQ(ball->GetValueLength(nullptr, u"K"), 0u);
  EXPECT_EQ(ball->GetValueLength(u"", nullptr), 0u);
  EXPECT_EQ(ball->GetValueLength(u"", u"K"), 2u);
  // GetString and GetInteger read a null section as the empty one.
  char16_t buffer[4];
  EXPECT_TRUE(ball->GetString(nullptr, u"K", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"1");
  std::int64_t number = 0;
  EXPECT_TRUE(ball->GetInteger(nullptr, u"K", 64, &number));
  EXPECT_EQ(number, 1);
}

// A buffer of 4 receives three characters and a terminator. A size of 1 leaves room only for the
// terminator, and a null buffer of size 0 only reports whether the entry exists.
TEST(CfgBallLookup, GetStringTruncatesToTheBuffer) {
  CfgBallRef ball = Loaded("[S]\nK=abcdef\n");
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_TRUE(ball->GetString(u"S", u"K", buffer, 4));
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_TRUE(ball->GetString(u"S", u"K", nullptr, 0));  // existence only
  buffer[0] = u'x';
  EXPECT_TRUE(ball->GetString(u"S", u"K", buffer, 1));
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_FALSE(ball->GetString(u"S", u"Missing", buffer, 4));
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u16string expected;
};

class CfgBallUtf8Test : public testing::TestWithParam<Utf8Case> {};

// Each ill-formed sequence is dropped, while well-formed characters after it stay. For example,
// "a\xC3(b" keeps the "(" that failed as a continuation byte.
TEST_P(CfgBallUtf8Test, DecodesAndSkipsIllFormedBytes) {
  const Utf8Case& c = GetParam();
  CfgBallRef ball = Loaded(c.bytes);
  EXPECT_EQ(Text(*ball), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Loading, CfgBallUtf8Test,
    testing::Values(
        Utf8Case{"Ascii", "a=b", u"a=b"},
        Utf8Case{"AllLengths", "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"Aé€\U0001F600"},
        Utf8Case{"StrayContinuation",
                 "ab\x80"
                 "cd",
                 u"abcd"},
        Utf8Case{"LeadWithBadContinuation", "a\xC3(b", u"a(b"},
        Utf8Case{"ThreeByteLeadCutShort", "a\xE2\x82", u"a"},
        Utf8Case{"ThreeByteLeadBeforeAscii", "\xE2\x82z", u"z"},
        Utf8Case{"TwoByteLeadLastEndsText", "ab\xC3", u"ab"},
        Utf8Case{"FourByteLeadCutShort", "\xF0\x9F\x98!", u"!"},
        Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80x", u"x"},
        Utf8Case{"InvalidLeads",
                 "\xF8\xFF"
                 "a",
                 u"a"},
        Utf8Case{"ZeroBytesKeptWithLength", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        Utf8Case{"Empty", "", u""}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// kUpToZero stops at the first zero byte, so "[T]\nL=2" is never loaded. A refused load with null
// bytes leaves the earlier text in place.
TEST(CfgBallUtf8, LoadsUpToTheFirstZeroWhenAskedAndRefusesNoBytes) {
  CfgBallRef ball(CreateCfgBallImp());
  const char bytes[] = "[S]\nK=1\0[T]\nL=2";
  ASSERT_TRUE(ball->LoadUtf8(bytes, CfgBall::kUpToZero));
  EXPECT_EQ(Text(*ball), u"[S]\nK=1");
  EXPECT_FALSE(ball->LoadUtf8(nullptr, 4));
  EXPECT_EQ(Text(*ball), u"[S]\nK=1");  // unchanged by the refused load
}

// Encodes one, three, one and four bytes, which gives the 9 that SaveUtf8 reports below.
TEST(CfgBallUtf8, SaveWritesWholeCharactersAndReportsTheFullSize) {
  CfgBallRef ball(CreateCfgBallImp());
  const std::u16string text = u"a€b\U0001F600";
  ASSERT_TRUE(ball->SetText(text.data(), static_cast<std::uint32_t>(text.size())));
  EXPECT_EQ(Utf8(*ball),
            "a\xE2\x82\xAC"
            "b\xF0\x9F\x98\x80");
  // After "a", the 3 bytes of "€" do not fit in the 2 left, so saving stops there. The other two
  // bytes keep their "x", and the return value is still the full 9.
  char small[3] = {'x', 'x', 'x'};
  EXPECT_EQ(ball->SaveUtf8(small, 3), 9u);
  EXPECT_EQ(std::string(small, 3), "axx");  // "€" does not fit and is not cut
  // A lone high surrogate is saved as EF BF BD, the UTF-8 form of U+FFFD.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  ASSERT_TRUE(ball->SetText(lone, 3));
  EXPECT_EQ(Utf8(*ball),
            "a\xEF\xBF\xBD"
            "b");
}

// GetText copies at most `size` units but always returns the full length, 6 here even with a
// buffer of size 0. SetText refuses a null pointer with a nonzero length but accepts (null, 0) as
// emptying the text.
TEST(CfgBallText, GetTextCopiesUpToTheSizeAndClearEmpties) {
  CfgBallRef ball = Loaded("abcdef");
  char16_t buffer[3];
  EXPECT_EQ(ball->GetText(buffer, 3), 3u);
  EXPECT_EQ(std::u16string(buffer, 3), u"abc");
  EXPECT_EQ(ball->GetText(buffer, 0), 6u);
  EXPECT_FALSE(ball->SetText(nullptr, 2));
  EXPECT_TRUE(ball->SetText(nullptr, 0));
  EXPECT_EQ(ball->GetText(nullptr, 0), 0u);
  ASSERT_TRUE(ball->SetText(u"xy", 2));
  ball->Clear();
  EXPECT_EQ(ball->GetText(nullptr, 0), 0u);
}

// Starts from a small first capacity, so loading 5006 characters and adding a key must grow the
// storage. 5000 characters give a length of 5001, counting the terminator.
TEST(CfgBallText, GrowsBeyondItsFirstCapacity) {
  CfgBallRef ball(CreateCfgBallImp(4));
  std::string big = "[S]\nK=";
  big.append(5000, 'v');
  ASSERT_TRUE(ball->LoadUtf8(big.data(), static_cast<std::uint32_t>(big.size())));
  EXPECT_EQ(ball->GetValueLength(u"S", u"K"), 5001u);
  ASSERT_TRUE(ball->SetString(u"T", u"L", std::u16string(3000, u'w').c_str()));
  EXPECT_EQ(ball->GetValueLength(u"T", u"L"), 3001u);
}

struct EditCase {
  const char* name;
  const char* before;
  const char16_t* section;
  const char16_t* key;
  const char16_t* value;
  const char16_t* after;
};

class CfgBallSetStringTest : public testing::TestWithParam<EditCase> {};

// Checks both the exact resulting text and that a lookup returns the value just written.
TEST_P(CfgBallSetStringTest, WritesTheEntryWhereItBelongs) {
  const EditCase& c = GetParam();
  CfgBallRef ball = Loaded(c.before);
  ASSERT_TRUE(ball->SetString(c.section, c.key, c.value));
  EXPECT_EQ(Text(*ball), c.after);
  EXPECT_EQ(Value(*ball, c.section, c.key), c.value);
}

// Lines that an edit writes end in "\r\n", while lines left alone keep their "\n". A replaced
// entry takes the key as given ("k=new"). An unended last line gets "\r\n" before the new one. The
// empty section is written before the first header. A value that trimming or quote stripping would
// change on reading is wrapped in quotes.
INSTANTIATE_TEST_SUITE_P(
    Edits, CfgBallSetStringTest,
    testing::Values(EditCase{"ReplacesExisting", "[S]\nA=1\nK=old\nB=2\n", u"S", u"k", u"new",
                             u"[S]\nA=1\nk=new\r\nB=2\n"},
                    EditCase{"AddsAtEndOfSection", "[S]\nA=1\n[T]\nB=2\n", u"S", u"K", u"v",
                             u"[S]\nA=1\nK=v\r\n[T]\nB=2\n"},
                    EditCase{"AddsAfterLastLineWithoutNewline", "[S]\nA=1", u"S", u"K", u"v",
                             u"[S]\nA=1\r\nK=v\r\n"},
                    EditCase{"AppendsNewSection", "[S]\nA=1\n", u"New", u"K", u"v",
                             u"[S]\nA=1\n[New]\r\nK=v\r\n"},
                    EditCase{"AppendsNewSectionAfterUnendedLine", "[S]\nA=1", u"New", u"K", u"v",
                             u"[S]\nA=1\r\n[New]\r\nK=v\r\n"},
                    EditCase{"IntoEmptyText", "", u"S", u"K", u"v", u"[S]\r\nK=v\r\n"},
                    EditCase{"EmptySectionGoesBeforeFirstHeader", "X=1\n[S]\nA=1\n", u"", u"K",
                             u"v", u"X=1\nK=v\r\n[S]\nA=1\n"},
                    EditCase{"QuotesBlanksThatWouldBeLost", "", u"S", u"K", u" padded ",
                             u"[S]\r\nK=\" padded \"\r\n"},
                    EditCase{"QuotesAQuotedLookingValue", "", u"S", u"K", u"\"q\"",
                             u"[S]\r\nK=\"\"q\"\"\r\n"},
                    EditCase{"EmptyValue", "", u"S", u"K", u"", u"[S]\r\nK=\r\n"}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// These keys and sections could not be read back as one line with the same names: a newline, "=",
// an empty or null key, a leading blank, ";" or "[" in a key, or "]" or a newline in a section.
// Each is refused and the text stays as loaded.
TEST(CfgBallEdits, RefusesWhatCannotBeWrittenAsOneLine) {
  CfgBallRef ball = Loaded("[S]\nA=1\n");
  EXPECT_FALSE(ball->SetString(u"S", u"K", u"two\nlines"));
  EXPECT_FALSE(ball->SetString(u"S", u"K=", u"v"));
  EXPECT_FALSE(ball->SetString(u"S", u"", u"v"));
  EXPECT_FALSE(ball->SetString(u"S", nullptr, u"v"));
  EXPECT_FALSE(ball->SetString(u"S", u" K", u"v"));
  EXPECT_FALSE(ball->SetString(u"S", u";K", u"v"));
  EXPECT_FALSE(ball->SetString(u"S", u"[K", u"v"));
  EXPECT_FALSE(ball->SetString(u"S]x", u"K", u"v"));
  EXPECT_FALSE(ball->SetString(u"S\nT", u"K", u"v"));
  EXPECT_EQ(Text(*ball), u"[S]\nA=1\n");
}

// Width 1 writes any nonzero value as "1", so 42 becomes "Flag=1". The smallest 64-bit value is
// written in decimal and reads back unchanged.
TEST(CfgBallEdits, SetIntegerWritesDecimalAndBooleans) {
  CfgBallRef ball(CreateCfgBallImp());
  ASSERT_TRUE(ball->SetInteger(u"S", u"Big", 64, -9223372036854775807LL - 1));
  ASSERT_TRUE(ball->SetInteger(u"S", u"Flag", 1, 42));
  ASSERT_TRUE(ball->SetInteger(u"S", u"Off", -1, 0));
  ASSERT_TRUE(ball->SetInteger(u"S", u"N", 32, 123));
  EXPECT_EQ(Text(*ball), u"[S]\r\nBig=-9223372036854775808\r\nFlag=1\r\nOff=0\r\nN=123\r\n");
  std::int64_t big = 0;
  ASSERT_TRUE(ball->GetInteger(u"S", u"Big", 64, &big));
  EXPECT_EQ(big, -9223372036854775807LL - 1);
}

// Matching ignores case, and each call removes only the first matching line, leaving the section
// headers. A third call finds nothing and returns false.
TEST(CfgBallEdits, DeleteKeyRemovesOnlyTheFirstMatchingLine) {
  CfgBallRef ball = Loaded("[S]\nK=1\nL=2\n[S]\nK=3\n");
  EXPECT_TRUE(ball->DeleteKey(u"s", u"k"));
  EXPECT_EQ(Text(*ball), u"[S]\nL=2\n[S]\nK=3\n");
  EXPECT_TRUE(ball->DeleteKey(u"S", u"K"));
  EXPECT_FALSE(ball->DeleteKey(u"S", u"K"));
  EXPECT_EQ(Text(*ball), u"[S]\nL=2\n[S]\n");
}

// Every occurrence of the section goes, with its own spelling ("[a]" too), from its header up to
// the next header, including comment lines. A null name removes the lines before the first header.
// After that, the empty name finds nothing to delete.
TEST(CfgBallEdits, DeleteSectionRemovesEveryOccurrenceUpToTheNextHeader) {
  CfgBallRef ball = Loaded("top=1\n[A]\nK=1\n; note\n[B]\nL=2\n[a]\nM=3");
  EXPECT_TRUE(ball->DeleteSection(u"A"));
  EXPECT_EQ(Text(*ball), u"top=1\n[B]\nL=2\n");
  EXPECT_FALSE(ball->DeleteSection(u"A"));
  EXPECT_TRUE(ball->DeleteSection(nullptr));  // the lines before the first header
  EXPECT_EQ(Text(*ball), u"[B]\nL=2\n");
  EXPECT_FALSE(ball->DeleteSection(u""));
}

// EnumSections returns each header as spelled, once per occurrence, so "One" and "one" both
// appear. EnumKeys gathers keys from all occurrences matched without regard to case, skips comment
// lines, and with null lists the keys before the first header.
TEST(CfgBallIterators, ListSectionsAndKeysInTextOrder) {
  CfgBallRef ball = Loaded("lead=0\n[One]\nA=1\n;B=2\nC=3\n[Two]\nD=4\n[one]\nE=5\n");
  EXPECT_EQ(Names(ball->EnumSections()), (std::vector<std::u16string>{u"One", u"Two", u"one"}));
  EXPECT_EQ(Names(ball->EnumKeys(u"ONE")), (std::vector<std::u16string>{u"A", u"C", u"E"}));
  EXPECT_EQ(Names(ball->EnumKeys(nullptr)), (std::vector<std::u16string>{u"lead"}));
  EXPECT_TRUE(Names(ball->EnumKeys(u"None")).empty());
}

// A buffer of 3 holds "Al" and a terminator. Next with a null buffer still advances, so the
// following call finds the end, and Reset goes back to the first section.
TEST(CfgBallIterators, ResetStartsOverAndNextTruncates) {
  CfgBallRef ball = Loaded("[Alpha]\n[Beta]\n");
  CfgBallIteratorRef iterator(ball->EnumSections());
  char16_t name[3];
  ASSERT_TRUE(iterator->Next(name, 3));
  EXPECT_EQ(std::u16string(name), u"Al");
  ASSERT_TRUE(iterator->Next(nullptr, 0));  // skips "Beta" without copying
  EXPECT_FALSE(iterator->Next(name, 3));
  iterator->Reset();
  ASSERT_TRUE(iterator->Next(name, 3));
  EXPECT_EQ(std::u16string(name), u"Al");
}

// Four threads each write 100 keys to their own section. The AddRef and Release around each write
// exercise the count under contention, while `ball` keeps the object alive.
TEST(CfgBallThreads, EditsFromSeveralThreadsAreSerialised) {
  CfgBallRef ball(CreateCfgBallImp());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ball, t] {
      const std::u16string section = u"T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (int k = 0; k < 100; ++k) {
        // For k = 73, the first letter is 'A' + 73 % 26 = 'V' and the second is 'a' + 73 / 26 =
        // 'c', giving "KVc", which is checked below.
        const std::u16string key = u"K" + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) +
                                   std::u16string(1, static_cast<char16_t>(u'a' + k / 26));
        ball->AddRef();
        EXPECT_TRUE(ball->SetInteger(section.c_str(), key.c_str(), 32, k));
        ball->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Names(ball->EnumSections()).size(), 4u);
  for (const char16_t* section : {u"T0", u"T1", u"T2", u"T3"}) {
    EXPECT_EQ(Names(ball->EnumKeys(section)).size(), 100u) << static_cast<char>(section[1]);
    std::int32_t value = -1;
    EXPECT_TRUE(ball->GetInteger(section, u"KVc", 32, &value));  // k = 73
    EXPECT_EQ(value, 73);
  }
}

// A new ball starts with one reference, and AddRef and Release return the new count. The
// iterator's count is separate, and releasing each to zero must free it exactly once.
TEST(CfgBallReferences, CountsReferences) {
  CfgBall* ball = CreateCfgBallImp();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->AddRef(), 2u);
  EXPECT_EQ(ball->Release(), 1u);
  CfgBallIterator* iterator = ball->EnumSections();
  ASSERT_NE(iterator, nullptr);
  EXPECT_EQ(iterator->AddRef(), 2u);
  EXPECT_EQ(iterator->Release(), 1u);
  EXPECT_EQ(iterator->Release(), 0u);
  EXPECT_EQ(ball->Release(), 0u);  // ASan reports a leak or a double free here
}

}  // namespace
}  // namespace quarantine
