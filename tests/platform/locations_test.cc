#include "platform/locations.h"

#include <gtest/gtest.h>

namespace {

TEST(JoinHostPathTest, JoinsWithOneSeparator) {
  const std::string sep(1, platform::kHostPathSeparator);
  EXPECT_EQ(platform::JoinHostPath("a", "b"), "a" + sep + "b");
  EXPECT_EQ(platform::JoinHostPath("a" + sep, "b"), "a" + sep + "b");
  EXPECT_EQ(platform::JoinHostPath("", "b"), "b");
}

TEST(LocationsTest, LogLivesInTheDataFolder) {
  EXPECT_EQ(platform::DefaultLogFilePath(),
            platform::JoinHostPath(platform::DefaultDataFolder(), "log.txt"));
  EXPECT_FALSE(platform::DefaultQuarantineFolder().empty());
}

}  // namespace
