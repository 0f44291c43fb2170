/*
 * Runs table cases through MakeZipEntryName. It rewrites a Windows path in place into a zip entry
 * name and returns whether it stripped a drive or UNC prefix. Backslashes become forward slashes
 * in every case, refused ones included, so only the prefix decides the returned value.
 */
#include "archive/zip_entry_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* path;
  const char* name;  // the text after the call
  // What MakeZipEntryName must return for path.
  bool shortened;
};

class MakeZipEntryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(MakeZipEntryNameTest, ShortensOrRefuses) {
  const NameCase& c = GetParam();
  std::string text = c.path;
  EXPECT_EQ(archive::MakeZipEntryName(text), c.shortened);
  EXPECT_EQ(text, c.name);
}

// A drive path loses its first three characters, whatever the third is, so "C:x" leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Drives, MakeZipEntryNameTest,
    testing::Values(NameCase{"C:\\Users\\a\\file.exe", "Users/a/file.exe", true},
                    NameCase{"C:\\a.txt", "a.txt", true},
                    NameCase{"d:/x\\y", "x/y", true},  // the third character is dropped as is
                    NameCase{"C:x", "", true},
                    NameCase{"C:\\Caf\xC3\xA9\\\xE6\x96\x87.txt", "Caf\xC3\xA9/\xE6\x96\x87.txt",
                             true}));

INSTANTIATE_TEST_SUITE_P(
    Unc, MakeZipEntryNameTest,
    testing::Values(NameCase{"\\\\srv\\share\\dir\\file.exe", "dir/file.exe", true},
                    NameCase{"\\\\srv\\share\\", "", true},
                    NameCase{"\\\\srv\\share", "//srv/share", false},
                    NameCase{"\\\\srv", "//srv", false},
                    // The server's backslash is looked for from the fourth character on.
                    NameCase{"\\\\\\a\\b\\c", "c", true},
                    NameCase{"\\\\?\\C:\\dir\\f.txt", "dir/f.txt", true}));

// Paths too short, relative, or rooted without a drive or a complete UNC prefix are converted but
// not shortened.
INSTANTIATE_TEST_SUITE_P(
    Refused, MakeZipEntryNameTest,
    testing::Values(NameCase{"", "", false}, NameCase{"ab", "ab", false},
                    NameCase{"a\\", "a/", false}, NameCase{"\\\\\\", "///", false},
                    NameCase{"file.txt", "file.txt", false},
                    NameCase{"dir\\file.txt", "dir/file.txt", false},
                    NameCase{"\\dir\\file.txt", "/dir/file.txt", false},
                    // Two characters counted in UTF-16 units, though four bytes.
                    NameCase{"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", false}));

}  // namespace
