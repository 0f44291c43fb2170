/*
 * Checks that platform::SamePathText compares Windows paths without regard to letter case,
 * non-ASCII letters included, yet still tells different names apart.
 */
#include <gtest/gtest.h>

#include "platform/path_case.h"

namespace {

TEST(SamePathTextTest, WindowsNamesIgnoreCase) {
  EXPECT_TRUE(platform::SamePathText("C:\\Quarantine", "c:\\QUARANTINE"));
  EXPECT_TRUE(platform::SamePathText("C:\\\xC3\x84rger", "C:\\\xC3\xA4RGER"));
  EXPECT_FALSE(platform::SamePathText("C:\\Quarantine", "C:\\Quarantine2"));
  EXPECT_TRUE(platform::SamePathText("", ""));
}

}  // namespace
