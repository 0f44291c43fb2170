// Folder trees and absolute paths on the file system of the target being
// tested.
#include "platform/directory_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::Utf8Path;

// The whole chain a, b, c, d is missing and is made by one call.
TEST(CreateDirectoryTreeTest, MakesEveryMissingParent) {
  TempDir dir;
  const std::string deep = platform::JoinHostPath(
      platform::JoinHostPath(platform::JoinHostPath(dir.Child("a"), "b"), "c"), "d");
  EXPECT_EQ(platform::CreateDirectoryTree(deep), platform::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(deep)));
  // Calling again on the deepest folder reports kErrorAlreadyExists rather than success.
  EXPECT_EQ(platform::CreateDirectoryTree(deep), platform::kErrorAlreadyExists);
  // A parent that already existed.
  EXPECT_EQ(platform::CreateDirectoryTree(platform::JoinHostPath(dir.Child("a"), "e")),
            platform::kErrorSuccess);
}

TEST(CreateDirectoryTreeTest, StopsAtAFileInTheWay) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "plain", "x");
  // A plain file where a folder should be fails with an error other than an "already exists" one.
  const platform::Win32Error below =
      platform::CreateDirectoryTree(platform::JoinHostPath(dir.Child("plain"), "sub"));
  EXPECT_NE(below, platform::kErrorSuccess);
  EXPECT_NE(below, platform::kErrorAlreadyExists);
  EXPECT_NE(below, platform::kErrorFileExists);
  const platform::Win32Error same = platform::CreateDirectoryTree(dir.Child("plain"));
  // When the path itself names the file, either "already exists" code is accepted.
  EXPECT_TRUE(same == platform::kErrorAlreadyExists || same == platform::kErrorFileExists) << same;
}

TEST(FullPathNameTest, AbsolutePathsStayAndRelativeOnesGetTheWorkingFolder) {
  TempDir dir;
  const std::string absolute = dir.Child("x");
  std::string full;
  ASSERT_EQ(platform::FullPathName(absolute, full), platform::kErrorSuccess);
  EXPECT_EQ(full, absolute);

  ASSERT_EQ(platform::FullPathName("rel", full), platform::kErrorSuccess);
  // u8string yields char8_t units, which are copied into a std::string for comparing.
  const std::string cwd = [] {
    const auto text = std::filesystem::current_path().u8string();
    return std::string(text.begin(), text.end());
  }();
  // A relative name is joined onto the process's current working folder.
  EXPECT_EQ(full, platform::JoinHostPath(cwd, "rel"));

  // "." components go; the long-path prefix is accepted.
  const std::string dotted = platform::JoinHostPath(platform::JoinHostPath(absolute, "."), "y");
  ASSERT_EQ(platform::FullPathName(dotted, full), platform::kErrorSuccess);
  EXPECT_EQ(full, platform::JoinHostPath(absolute, "y"));
}

}  // namespace
