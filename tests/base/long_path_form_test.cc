#include "base/long_path_form.h"

#include <gtest/gtest.h>

namespace {

using base::LongPathForm;

TEST(LongPathFormTest, TableOfPaths) {
  const std::string longPath = "C:\\" + std::string(297, 'a');  // 300 characters
  // Limit 5: C:\ab is 5 units and stays, while C:\abc is 6 and gets the prefix, so only lengths
  // above the limit count.
  const struct {
    std::string path;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"C:\\dir\\file.txt", 260, "C:\\dir\\file.txt"},
      {"C:\\dir.\\file.txt", 260, "\\\\?\\C:\\dir.\\file.txt"},
      {"C:\\dir\\file.", 260, "\\\\?\\C:\\dir\\file."},
      {"C:/dir./x", 260, "\\\\?\\C:/dir./x"},
      {"C:\\dir\\..\\file.txt", 260, "C:\\dir\\..\\file.txt"},
      {"C:\\dir\\.\\file.txt", 260, "C:\\dir\\.\\file.txt"},
      {"C:\\dir\\...", 260, "\\\\?\\C:\\dir\\..."},
      {longPath, 260, "\\\\?\\" + longPath},
      {"\\\\server\\share\\x.", 260, "\\\\?\\UNC\\server\\share\\x."},
      {"//server/share/x.", 260, "\\\\?\\UNC\\server/share/x."},
      {"\\\\server\\share\\x", 260, "\\\\server\\share\\x"},
      {"\\\\?\\C:\\dir.\\x", 260, "\\\\?\\C:\\dir.\\x"},
      {"\\\\.\\C:\\dir.\\x", 260, "\\\\.\\C:\\dir.\\x"},
      {"\\\\?\\" + longPath, 260, "\\\\?\\" + longPath},
      {"dir\\x.", 260, "dir\\x."},
      {"C:x.", 260, "C:x."},
      {"C:", 260, "C:"},
      {"", 260, ""},
      {"c:\\Lower.\\case", 260, "\\\\?\\c:\\Lower.\\case"},
      {"1:\\dir.\\x", 260, "1:\\dir.\\x"},
      {"C:\\ab", 5, "C:\\ab"},
      {"C:\\abc", 5, "\\\\?\\C:\\abc"},
      {"C:\\dir\\x", 248, "C:\\dir\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LongPathForm(c.path, c.limit), c.expected);
  }
}

TEST(LongPathFormTest, LimitCountsUtf16CodeUnits) {
  // Two-byte UTF-8 characters count once; a character outside the BMP counts twice.
  const std::string eAcute = "\xC3\xA9";
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(LongPathForm("C:\\" + eAcute + eAcute, 5), "C:\\" + eAcute + eAcute);
  EXPECT_EQ(LongPathForm("C:\\" + emoji, 5), "C:\\" + emoji);
  // Three units plus two for the emoji is 5, within the limit; the extra a makes 6 and brings the
  // prefix.
  EXPECT_EQ(LongPathForm("C:\\" + emoji + "a", 5), "\\\\?\\C:\\" + emoji + "a");
}

}  // namespace

namespace {

TEST(WithoutLongPathPrefixTest, UndoesTheLongForms) {
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"\\\\?\\C:\\dir.\\x", "C:\\dir.\\x"},
      {"\\\\?\\UNC\\server\\share\\x.", "\\\\server\\share\\x."},
      {"C:\\plain", "C:\\plain"},
      {"\\\\.\\C:\\device", "\\\\.\\C:\\device"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(base::WithoutLongPathPrefix(c.path), c.expected);
    // Prefixing each expected path and stripping the prefix again gives that path back.
    EXPECT_EQ(base::WithoutLongPathPrefix(base::LongPathForm(c.expected, 260)), c.expected);
  }
}

}  // namespace
