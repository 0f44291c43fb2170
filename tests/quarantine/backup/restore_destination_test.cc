/*
 * Tests the helpers that turn an original path into a destination name and an attribute choice,
 * each driven by a table of cases checked in one loop. BareFileName takes the text after the last
 * separator, IsRestorableFileName decides whether a name may become a file in the destination
 * folder, and AttributeRuleOf decides whether a stored attribute value is applied and which.
 */
#include "quarantine/backup/restore_destination.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/locations.h"

namespace quarantine {
namespace {

// A path with no separator, or one ending in a separator, gives an empty name; ".." is returned as
// text, so refusing it is left to IsRestorableFileName.
TEST(BareFileName, IsTheTextAfterTheLastSeparatorOfEitherKind) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Users\\a\\file.exe", "file.exe"},
      {"C:\\a/../../../x.txt", "x.txt"},
      {"C:/mixed\\sep/name", "name"},
      {"\\\\srv\\share\\doc.txt", "doc.txt"},
      {"C:\\dir\\", ""},
      {"C:\\dir\\..", ".."},
      {"no-separator.txt", ""},
      {"", ""},
  };
  // The input path is streamed with each failure so the failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(BareFileName(c.path), c.name) << c.path;
}

TEST(IsRestorableFileName, RefusesWhatWouldLeaveTheFolderOrNotBeAFile) {
  const struct {
    std::string name;
    bool restorable;
  } cases[] = {
      {"file.exe", true},
      {"Stra\xC3\x9F"
       "e \xD0\x94\xD0\xBE\xD0\xBA.txt",
       true},
      {"name.", true},  // the long path form keeps the dot
      {".hidden", true},
      {"...", true},
      {"console.log", true},
      {"nullable", true},
      {"com10", true},
      {"lpt0", true},
      {"", false},
      {".", false},
      {"..", false},
      {"host.txt:evil", false},
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {std::string("nul\0byte", 8), false},
      {"tab\there", false},
      {"line\nbreak", false},
      {"\x1f", false},
      {"CON", false},
      {"con.txt", false},
      {"Nul.tar.gz", false},
      {"aux ", false},
      {"PRN .txt", false},
      {"COM1", false},
      {"lpt9.log", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      {"COM\xC2\xB9", false},  // COM¹
      {"lpt\xC2\xB3.txt", false},
      {"com\xC2\xB4", true},  // ´ is no superscript digit
      {"CONIN", true},
      {" ", false},
      {". ", false},
      {".. ", false},
      {". . ", false},
      {". .", true},  // the long path form keeps it as it is
      {"name ", true},
      {" .", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRestorableFileName(c.name), c.restorable) << c.name;
}

// A name the host's file systems cannot hold fails the same way on every run: it is refused.
// Windows counts UTF-16 code units, POSIX hosts bytes.
TEST(IsRestorableFileName, RefusesNamesLongerThanTheHostTakes) {
  EXPECT_TRUE(IsRestorableFileName(std::string(255, 'a')));
  // 255 bytes is the largest accepted name; one more byte is refused.
  EXPECT_FALSE(IsRestorableFileName(std::string(256, 'a')));
  // In UTF-8 each character takes two bytes, giving 400 bytes but 200 UTF-16 code units, so the
  // name fits only where the host separator is a backslash.
  std::string cyrillic;  // 200 characters, 400 bytes
  for (int i = 0; i < 200; ++i) cyrillic += "\xD0\x94";
  const bool onWindows = platform::kHostPathSeparator == '\\';
  EXPECT_EQ(IsRestorableFileName(cyrillic), onWindows);
}

// Expected results: integers 0, 32 and 33 apply as given; 128, 0xFFFFFFFF and -1 do not apply;
// null and text apply with value 0.
TEST(AttributeRuleOf, AppliesIntegersButInvalidAndNormalAndZeroForNull) {
  const struct {
    SqlValue value;
    bool applies;
    std::uint32_t applied;
  } cases[] = {
      {SqlValue::FromInteger(33), true, 33},
      {SqlValue::FromInteger(32), true, 32},
      {SqlValue::FromInteger(0), true, 0},
      {SqlValue::FromInteger(128), false, 0},
      {SqlValue::FromInteger(0xFFFFFFFFLL), false, 0},
      {SqlValue::FromInteger(-1), false, 0},  // the same 32 bits
      {SqlValue(), true, 0},
      {SqlValue::FromUtf8Text("33"), true, 0},
  };
  for (const auto& c : cases) {
    const AttributeRule rule = AttributeRuleOf(c.value);
    EXPECT_EQ(rule.applies, c.applies) << c.value.Int64();
    EXPECT_EQ(rule.value, c.applied) << c.value.Int64();
  }
}

}  // namespace
}  // namespace quarantine
