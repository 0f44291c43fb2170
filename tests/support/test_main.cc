#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // A test never logs into the machine's own data folder: ctest names one in the build tree, and
  // an executable started by hand gets one in the temporary folder (POSIX hosts read the variable).
  if (std::getenv("STATE_DIRECTORY") == nullptr) {
    static std::string variable =
        "STATE_DIRECTORY=" +
        (std::filesystem::temp_directory_path() / "vaultlift-test-state").string();
    ::putenv(variable.data());
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
