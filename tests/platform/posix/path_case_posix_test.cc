/*
 * Checks that path comparison on POSIX is exact text: case, length and the empty path all count.
 */
#include <gtest/gtest.h>

#include "platform/path_case.h"

namespace {

TEST(SamePathTextTest, PosixNamesDifferInCase) {
  EXPECT_TRUE(platform::SamePathText("/var/lib/Q", "/var/lib/Q"));
  EXPECT_FALSE(platform::SamePathText("/var/lib/Q", "/var/lib/q"));
  EXPECT_FALSE(platform::SamePathText("/var/lib/Q", "/var/lib/Q2"));
  EXPECT_TRUE(platform::SamePathText("", ""));
}

}  // namespace
