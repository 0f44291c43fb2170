// On POSIX hosts a symbolic link reads as a reparse point carrying the symbolic link's tag.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/reparse_point.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(ReparsePointPosixTest, SymbolicLinksCarryTheSymlinkTag) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  // The dangling link points at a name that is never created, so the attributes below must come
  // from the link itself and not from its target.
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");

  for (const char* name : {"link", "dangling"}) {
    SCOPED_TRACE(name);
    std::uint32_t attributes = 0;
    ASSERT_EQ(platform::GetPathAttributes(dir.Child(name), attributes), 0u);
    // The match is exact: a link to a folder reads only as a reparse point, with no folder bit
    // added.
    EXPECT_EQ(attributes, platform::kFileAttributeReparsePoint);
    platform::PathEntry entry;
    ASSERT_EQ(platform::FindPathEntry(dir.Child(name), entry), 0u);
    // The entry's name is the last component of the path, not the whole path.
    EXPECT_EQ(entry.name, name);
    EXPECT_EQ(entry.reparseTag, platform::kReparseTagSymlink);
  }
  platform::PathEntry entry;
  ASSERT_EQ(platform::FindPathEntry(dir.Child("real"), entry), 0u);
  // A plain folder carries no reparse tag, so the tag comes only from links.
  EXPECT_EQ(entry.reparseTag, 0u);
  // The root has no last component, so its entry is named "/" itself.
  ASSERT_EQ(platform::FindPathEntry("/", entry), 0u);
  EXPECT_EQ(entry.name, "/");
}

}  // namespace
