// Runs against the real file system of the target being tested.
#include "platform/reparse_point.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Makes a real folder and file, then reads their attributes by path and through the find call:
// neither carries the reparse-point bit, and the file's read-only bit follows SetReadOnly.
TEST(ReparsePointTest, FoldersAndFilesAreNotReparsePoints) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  WriteFileBytes(dir.path() / "file.txt", "x");

  std::uint32_t attributes = 0;
  ASSERT_EQ(platform::GetPathAttributes(dir.Child("sub"), attributes), 0u);
  EXPECT_NE(attributes & platform::kFileAttributeDirectory, 0u);
  EXPECT_EQ(attributes & platform::kFileAttributeReparsePoint, 0u);

  ASSERT_EQ(platform::GetPathAttributes(dir.Child("file.txt"), attributes), 0u);
  EXPECT_EQ(attributes & (platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint |
                          platform::kFileAttributeReadOnly),
            0u);

  // Read-only is cleared again after the check, which leaves the file as it was created.
  ASSERT_EQ(platform::SetReadOnly(dir.Child("file.txt"), true), 0u);
  ASSERT_EQ(platform::GetPathAttributes(dir.Child("file.txt"), attributes), 0u);
  EXPECT_NE(attributes & platform::kFileAttributeReadOnly, 0u);
  ASSERT_EQ(platform::SetReadOnly(dir.Child("file.txt"), false), 0u);

  platform::PathEntry entry;
  ASSERT_EQ(platform::FindPathEntry(dir.Child("sub"), entry), 0u);
  EXPECT_EQ(entry.name, "sub");
  EXPECT_NE(entry.attributes & platform::kFileAttributeDirectory, 0u);
  ASSERT_EQ(platform::FindPathEntry("\\\\?\\" + dir.Child("file.txt"), entry), 0u);
  EXPECT_EQ(entry.name, "file.txt");
}

TEST(ReparsePointTest, MissingPathsReportNotFound) {
  TempDir dir;
  std::uint32_t attributes = 0;
  // Either not-found code passes. The test requires only that a missing path fails as missing and
  // not with some other error.
  const platform::Win32Error missing = platform::GetPathAttributes(dir.Child("none"), attributes);
  EXPECT_TRUE(missing == platform::kErrorFileNotFound || missing == platform::kErrorPathNotFound)
      << missing;
  platform::PathEntry entry;
  const platform::Win32Error found = platform::FindPathEntry(dir.Child("none"), entry);
  EXPECT_TRUE(found == platform::kErrorFileNotFound || found == platform::kErrorPathNotFound)
      << found;
}

}  // namespace
