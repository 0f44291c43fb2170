// Facts about the running process.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

// The test binary must be named platform_tests, with or without .exe.
TEST(ProcessTest, RunningExecutablePathNamesThisTestProgram) {
  const std::string path = platform::RunningExecutablePath();
  ASSERT_FALSE(path.empty());
  // When there is no separator, rfind returns npos, and npos + 1 wraps to 0, so the whole path is
  // taken as the name.
  const std::string name = path.substr(path.rfind(platform::kHostPathSeparator) + 1);
  EXPECT_TRUE(name == "platform_tests" || name == "platform_tests.exe") << path;
  // Utf8Path turns the UTF-8 string into a filesystem path, so the check also holds for paths with
  // non-ASCII characters.
  EXPECT_TRUE(std::filesystem::is_regular_file(testing_support::Utf8Path(path))) << path;
}

}  // namespace
