#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/delete_folder_tree.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Links inside the tree that point outside it are removed as links; what they point at stays.
TEST(DeleteFolderTreePosixTest, NeverFollowsALink) {
  testing_support::TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "inner");
  testing_support::WriteFileBytes(outside / "kept.txt", "kept");
  testing_support::WriteFileBytes(outside / "inner" / "kept2.txt", "kept2");

  const fs::path folder = dir.path() / "staging";
  fs::create_directories(folder / "sub");
  testing_support::WriteFileBytes(folder / "file.exe", "x");
  fs::create_directory_symlink(outside, folder / "dirlink");
  fs::create_directory_symlink(outside, folder / "sub" / "dirlink2");
  fs::create_symlink(outside / "kept.txt", folder / "sub" / "filelink");
  fs::create_symlink(dir.path() / "nowhere", folder / "dangling");

  EXPECT_EQ(driver::DeleteFolderTree(folder.string()), platform::kErrorSuccess);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(testing_support::ReadFileBytes(outside / "kept.txt"), "kept");
  EXPECT_EQ(testing_support::ReadFileBytes(outside / "inner" / "kept2.txt"), "kept2");
}

// A link in the folder's own place is not followed either: nothing is removed through it.
TEST(DeleteFolderTreePosixTest, FolderThatIsALinkIsRefused) {
  testing_support::TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  testing_support::WriteFileBytes(outside / "kept.txt", "kept");
  const fs::path link = dir.path() / "staging";
  fs::create_directory_symlink(outside, link);

  EXPECT_NE(driver::DeleteFolderTree(link.string()), platform::kErrorSuccess);
  EXPECT_EQ(testing_support::ReadFileBytes(outside / "kept.txt"), "kept");
}

}  // namespace
