#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/folder_tree_removal.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoveFolderContentsPosixTest, LinksAreRemovedAsLinks) {
  testing_support::TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "sub");
  testing_support::WriteFileBytes(outside / "sub" / "kept.txt", "kept");
  const fs::path folder = dir.path() / "tree";
  fs::create_directories(folder / "a");
  fs::create_directory_symlink(outside, folder / "a" / "link");
  fs::create_symlink(outside / "sub" / "kept.txt", folder / "filelink");
  EXPECT_EQ(platform::RemoveFolderContents(folder.string()), platform::kErrorSuccess);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(testing_support::ReadFileBytes(outside / "sub" / "kept.txt"), "kept");
}

TEST(RemoveFolderContentsPosixTest, FolderGivenAsALinkIsNotFollowed) {
  testing_support::TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  testing_support::WriteFileBytes(outside / "kept.txt", "kept");
  fs::create_directory_symlink(outside, dir.path() / "link");
  EXPECT_EQ(platform::RemoveFolderContents((dir.path() / "link").string()),
            platform::kErrorDirectory);
  EXPECT_EQ(testing_support::ReadFileBytes(outside / "kept.txt"), "kept");
}

TEST(RemoveFolderContentsPosixTest, NestingBeyondTheBoundIsLeftAndReported) {
  testing_support::TempDir dir;
  const fs::path folder = dir.path() / "tree";
  fs::path deepest = folder;
  // The loop runs kMostRemovedFolderDepth + 1 times; with a bound of, say, 3, the tree becomes
  // tree/d/d/d/d, one level deeper than allowed.
  for (int level = 0; level <= platform::kMostRemovedFolderDepth; ++level) deepest /= "d";
  fs::create_directories(deepest);
  testing_support::WriteFileBytes(folder / "top.txt", "x");
  EXPECT_EQ(platform::RemoveFolderContents(folder.string()), platform::kErrorFilenameExcedRange);
  // The top file is gone although the call failed, so removal goes on past the too-deep branch;
  // only the deepest folder is left.
  EXPECT_FALSE(fs::exists(folder / "top.txt"));
  EXPECT_TRUE(fs::exists(deepest));

  // One level less is removed whole.
  fs::remove_all(folder / "d");
  deepest = folder;
  // This time the loop stops at kMostRemovedFolderDepth folders, which is within the bound.
  for (int level = 0; level < platform::kMostRemovedFolderDepth; ++level) deepest /= "d";
  fs::create_directories(deepest);
  EXPECT_EQ(platform::RemoveFolderContents(folder.string()), platform::kErrorSuccess);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(RemoveFolderContentsPosixTest, LongPathFormIsAccepted) {
  testing_support::TempDir dir;
  const fs::path folder = dir.path() / "tree";
  fs::create_directories(folder / "a");
  EXPECT_EQ(platform::RemoveFolderContents("\\\\?\\" + folder.string()), platform::kErrorSuccess);
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
