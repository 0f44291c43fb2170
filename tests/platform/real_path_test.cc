// Runs against the real file system of the target being tested.
#include "platform/real_path.h"

#include <gtest/gtest.h>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(RealPathTest, AnExistingFolderWithoutLinksIsItself) {
  TempDir dir;  // absolute, with the host's separators
  std::filesystem::create_directory(dir.path() / "data");
  std::string resolved;
  ASSERT_EQ(platform::RealPath(dir.Child("data"), resolved), 0u);
  EXPECT_EQ(resolved, dir.Child("data"));
}

TEST(RealPathTest, DotComponentsGoAway) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a" / "b");
  const std::string winding = platform::JoinHostPath(
      platform::JoinHostPath(platform::JoinHostPath(dir.Child("a"), "."), "b"), "..");
  std::string resolved;
  ASSERT_EQ(platform::RealPath(winding, resolved), 0u);
  EXPECT_EQ(resolved, dir.Child("a"));
}

}  // namespace
