/*
 * Checks that JoinHostPath puts exactly one separator between two parts and none after an empty
 * first part, that the default log file lies in the data folder, and how the host-tool helpers
 * behave.
 */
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

#include "support/host_tools.h"

namespace {

TEST(HostToolsTest, FindsShellToolsOnlyWhereTheyExist) {
  EXPECT_FALSE(testing_support::HostToolAvailable("no-such-tool-vaultlift"));
  if (testing_support::HostToolAvailable("sh")) {
    // The single quote in a'b must come through ShellQuote intact for the shell's test to match
    // the double-quoted literal.
    EXPECT_TRUE(testing_support::RunHostCommand("test " + testing_support::ShellQuote("a'b") +
                                                " = \"a'b\""));
    EXPECT_FALSE(testing_support::RunHostCommand("exit 3"));
  }
}

}  // namespace
