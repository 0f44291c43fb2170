#include "quarantine/backup/zip_member_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CompareCase {
  const char* first;
  const char* second;
  bool equal;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.first)) << " and "
      << testing::PrintToString(std::string(c.second));
}

class ZipMemberNamesEqualTest : public testing::TestWithParam<CompareCase> {};

TEST_P(ZipMemberNamesEqualTest, ComparesBothWays) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(quarantine::ZipMemberNamesEqual(c.first, c.second), c.equal);
  EXPECT_EQ(quarantine::ZipMemberNamesEqual(c.second, c.first), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Ascii, ZipMemberNamesEqualTest,
    testing::Values(CompareCase{"users/A/FILE.EXE", "Users/a/file.exe", true},
                    CompareCase{"users\\a\\file.exe", "Users/a/file.exe", true},
                    CompareCase{"", "", true}, CompareCase{"", "a", false},
                    CompareCase{"abc", "ab", false}, CompareCase{"a/b", "a/bc", false},
                    CompareCase{"a/b", "a_b", false},
                    // '@' and '`' sit next to the letters; only A-Z are lowered.
                    CompareCase{"@", "`", false}, CompareCase{"[", "{", false}));

INSTANTIATE_TEST_SUITE_P(
    Unicode, ZipMemberNamesEqualTest,
    testing::Values(
        // Übung vs übung: the first character is already non-ASCII.
        CompareCase{"\303\234bung", "\303\274bung", true},
        // DIR/ÄRGER\X vs dir/ärger/x: ASCII part, then a lowered tail with both separators.
        CompareCase{"DIR/\xC3\x84RGER\\X", "dir/\xC3\xA4rger/x", true},
        // ПРИВЕТ.TXT vs привет.txt
        CompareCase{"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.TXT",
                    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", true},
        // é vs e, and names that do not end together.
        CompareCase{"dir/\xC3\xA9", "dir/e", false},
        CompareCase{"dir/\xC3\xA9", "dir/\xC3\xA9/", false},
        CompareCase{"dir/\xC3\xA9", "dir/", false},
        // Simple mappings only: ß does not become "ss".
        CompareCase{"stra\303\237e", "STRASSE", false},
        // Signs that only look like letters: the Kelvin sign is not k, I with dot above is not i.
        CompareCase{"dir/\xE2\x84\xAA.txt", "DIR/k.txt", false},
        CompareCase{"\xC4\xB0.txt", "i.txt", false},
        CompareCase{"\xC4\xB0.txt", "\xC4\xB0.TXT", true}));

// Names that are not well-formed UTF-8 (a legacy code page's bytes, cut or overlong sequences,
// encoded surrogates) have no case to ignore: they match only the same bytes. Once such bytes
// are turned into U+FFFD, different names would match each other.
INSTANTIATE_TEST_SUITE_P(
    IllFormed, ZipMemberNamesEqualTest,
    testing::Values(
        // résumé and rèsumè in Latin-1.
        CompareCase{"docs/r\xE9sum\xE9.txt", "docs/r\xE8sum\xE8.txt", false},
        CompareCase{"docs/r\xE9sum\xE9.txt", "docs/r\xE9sum\xE9.txt", true},
        CompareCase{"DOCS/r\xE9sum\xE9.txt", "docs/r\xE9sum\xE9.txt", false},
        CompareCase{"docs\\r\xE9sum\xE9.txt", "docs/r\xE9sum\xE9.txt", false},
        // The bytes are not U+FFFD itself, which is a well-formed character.
        CompareCase{"a\xFF", "a\xEF\xBF\xBD", false},
        CompareCase{"a\xEF\xBF\xBD", "A\xEF\xBF\xBD", true},
        // An overlong '/', a sequence cut short, encoded surrogates.
        CompareCase{"a\xC0\xAF", "a/", false}, CompareCase{"a\xC0\xAF", "a\xC0\xAF", true},
        CompareCase{"\xC3", "\xC4", false}, CompareCase{"\xC3", "\xC3", true},
        CompareCase{"\xED\xA0\x80", "\xED\xB0\x80", false},
        // Well-formed letters in a name that is ill-formed elsewhere are not lower-cased either.
        CompareCase{"\303\234bung\xFF", "\303\274bung\xFF", false}));

}  // namespace
