// This host's name, built independently by the shell.
#include <gtest/gtest.h>

#include <string>

#include "package/os_display_name.h"
#include "support/host_tools.h"

namespace {

TEST(OsDisplayNamePosixTest, PrettyNameKernelAndMachine) {
  SKIP_WITHOUT_HOST_TOOL("uname");
  const std::string name = package::GetOsDisplayName();
  // The shell sources os-release and builds the pretty name, kernel release and machine text
  // itself, and test compares that with the quoted name as one word.
  EXPECT_TRUE(testing_support::RunHostCommand(
      "test \"$(. /etc/os-release && printf '%s (kernel %s, %s)' \"$PRETTY_NAME\" \"$(uname -r)\" "
      "\"$(uname -m)\")\" = " +
      testing_support::ShellQuote(name)))
      << name;
}

}  // namespace
