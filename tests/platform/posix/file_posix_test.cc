/*
 * Checks that a symbolic link is reported as a reparse point, that opening it for writing and
 * setting it read-only both fail, and that removing it deletes only the link, so the target's
 * content stays untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "support/temp_dir.h"

namespace {

// Symbolic links are reparse points: seen, never followed, removed as links.
TEST(FilePosixTest, SymbolicLinksAreNeverFollowed) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "target", "secret");
  std::filesystem::create_symlink(dir.path() / "target", dir.path() / "link");
  platform::PathInfo info;
  ASSERT_EQ(platform::GetPathInfo(dir.Child("link"), info), 0u);
  EXPECT_TRUE(info.isReparsePoint);
  platform::File file;
  EXPECT_NE(platform::OpenFile(dir.Child("link"), platform::FileAccess::kWrite,
                               platform::FileDisposition::kCreateAlways, 0, file),
            0u);
  EXPECT_NE(platform::SetReadOnly(dir.Child("link"), true), 0u);
  EXPECT_EQ(platform::RemoveFile(dir.Child("link")), 0u);
  EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "target"), "secret");
}

}  // namespace
