// This host's name as the Windows naming rules give it from wine's version facts.
#include <gtest/gtest.h>

#include <string>

#include "package/os_display_name.h"
#include "platform/system_info.h"

namespace {

TEST(OsDisplayNameWin32Test, NamedByTheWindowsRules) {
  const std::string name = package::GetOsDisplayName();
  const platform::HostSystemFacts facts = platform::ReadHostSystemFacts();
  EXPECT_EQ(name, package::WindowsOsDisplayName(facts.windows));
  EXPECT_EQ(name.rfind("Microsoft Windows", 0), 0u) << name;
  EXPECT_NE(name.find(" (build " + std::to_string(facts.windows.buildNumber) + ")"),
            std::string::npos)
      << name;
}

}  // namespace
