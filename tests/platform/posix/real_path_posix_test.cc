// The data folder reached through a distribution's own link resolves to the folder itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/real_path.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// A folder reached through a linked parent must resolve to the path behind the link. Here lib
// points at real/lib, so lib/vaultlift must come back as real/lib/vaultlift.
TEST(RealPathPosixTest, LinksOnTheWayAreResolved) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "real" / "lib" / "vaultlift");
  std::filesystem::create_directory_symlink(dir.path() / "real" / "lib", dir.path() / "lib");
  std::string resolved;
  // Zero is the success code of RealPath.
  ASSERT_EQ(platform::RealPath(dir.Child("lib/vaultlift"), resolved), 0u);
  EXPECT_EQ(resolved, dir.Child("real/lib/vaultlift"));
}

TEST(RealPathPosixTest, AMissingPathFails) {
  TempDir dir;
  // The sentinel shows that a failed call leaves the output string as it was, rather than clearing
  // or half-filling it.
  std::string resolved = "unchanged";
  EXPECT_EQ(platform::RealPath(dir.Child("missing/folder"), resolved),
            platform::kErrorFileNotFound);
  EXPECT_EQ(resolved, "unchanged");
}

}  // namespace
