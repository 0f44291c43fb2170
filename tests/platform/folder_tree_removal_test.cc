/*
 * Checks RemoveFolderContents against the real file system: every file and subfolder under the
 * given folder, at any depth, is deleted, while the folder itself and anything beside it stay.
 * Names outside ASCII must be handled as well, and a folder that does not exist is reported as an
 * error.
 */
#include "platform/folder_tree_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Utf8Path;

TEST(RemoveFolderContentsTest, EmptiesTheFolderAndKeepsIt) {
  testing_support::TempDir dir;
  const fs::path folder = dir.path() / "tree";
  // The tree mixes three nested levels, an empty folder, a file deep inside and a name with a
  // space and no extension, so removal must recurse and must also delete folders that hold
  // nothing.
  fs::create_directories(folder / "a" / "b" / "c");
  fs::create_directories(folder / "empty");
  testing_support::WriteFileBytes(folder / "top.txt", "1");
  testing_support::WriteFileBytes(folder / "a" / "b" / "c" / "deep.bin", "2");
  testing_support::WriteFileBytes(folder / "no extension", "3");
  // beside.txt lies next to the tree, not in it, and must survive, which bounds the removal to the
  // named folder.
  testing_support::WriteFileBytes(dir.path() / "beside.txt", "4");
  EXPECT_EQ(platform::RemoveFolderContents(dir.Child("tree")), platform::kErrorSuccess);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "beside.txt"), "4");
}

TEST(RemoveFolderContentsTest, UnicodeNames) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child(
      "tr\xC3\xA9"
      "e");
  fs::create_directories(Utf8Path(folder) / Utf8Path("\xE6\x96\x87\xE4\xBB\xB6"));
  testing_support::WriteFileBytes(Utf8Path(folder) / Utf8Path("\xC3\xA4.txt"), "x");
  EXPECT_EQ(platform::RemoveFolderContents(folder), platform::kErrorSuccess);
  EXPECT_TRUE(fs::is_empty(Utf8Path(folder)));
}

TEST(RemoveFolderContentsTest, MissingFolderIsAnError) {
  testing_support::TempDir dir;
  // Any nonzero code passes; which error a missing folder gives is not fixed.
  EXPECT_NE(platform::RemoveFolderContents(dir.Child("missing")), platform::kErrorSuccess);
}

}  // namespace
