/*
 * Checks DeleteFolderTree, which removes a folder with everything in it and returns a platform
 * error code. A full or empty folder gives success, an empty path gives the invalid-parameter code
 * and a missing folder gives some other error. The enclosing folder is kept in each case.
 */
#include "driver/delete_folder_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Utf8Path;

TEST(DeleteFolderTreeTest, RemovesTheFolderWithEverythingInIt) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child("staging");
  fs::create_directories(Utf8Path(folder) / "sub" / "deeper");
  testing_support::WriteFileBytes(Utf8Path(folder) / "a.exe", "a");
  testing_support::WriteFileBytes(Utf8Path(folder) / "sub" / "b.txt", "b");
  testing_support::WriteFileBytes(Utf8Path(folder) / "sub" / "deeper" / "c", "c");
  // Only the owner may read this file, so the tree must be removed even when a file in it is
  // read-only.
  fs::permissions(Utf8Path(folder) / "a.exe", fs::perms::owner_read);  // read-only
  EXPECT_EQ(driver::DeleteFolderTree(folder), platform::kErrorSuccess);
  EXPECT_FALSE(fs::exists(Utf8Path(folder)));
  EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(DeleteFolderTreeTest, RemovesAnEmptyFolder) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child("empty");
  fs::create_directory(Utf8Path(folder));
  EXPECT_EQ(driver::DeleteFolderTree(folder), platform::kErrorSuccess);
  EXPECT_FALSE(fs::exists(Utf8Path(folder)));
}

TEST(DeleteFolderTreeTest, EmptyPathIsAnInvalidParameter) {
  EXPECT_EQ(driver::DeleteFolderTree(""), platform::kErrorInvalidParameter);
}

TEST(DeleteFolderTreeTest, MissingFolderIsAnError) {
  testing_support::TempDir dir;
  EXPECT_NE(driver::DeleteFolderTree(dir.Child("missing")), platform::kErrorSuccess);
  EXPECT_TRUE(fs::exists(dir.path()));
}

}  // namespace
