#include "platform/posix/native_path.h"

#include <gtest/gtest.h>

namespace {

TEST(NativePathTest, StripsLongFormsAndRefusesNetworkPaths) {
  const struct {
    std::string path;
    platform::Win32Error error;
    std::string native;
  } cases[] = {
      {"/var/lib/x", 0, "/var/lib/x"},
      {"relative/x", 0, "relative/x"},
      {"\\\\?\\/var/lib/x.", 0, "/var/lib/x."},
      {"\\\\.\\/dev/null", 0, "/dev/null"},
      {"\\\\?\\UNC\\server\\share", platform::kErrorBadNetPath, ""},
      // Windows reads the "UNC" of the prefix without regard to case.
      {"\\\\?\\unc\\server\\share", platform::kErrorBadNetPath, ""},
      {"\\\\?\\Unc\\server", platform::kErrorBadNetPath, ""},
      // The long forms name absolute paths only: never one resolved against the working folder.
      {"\\\\?\\relative", platform::kErrorInvalidName, ""},
      {"\\\\?\\relative/x", platform::kErrorInvalidName, ""},
      {"\\\\?\\C:\\Quarantine", platform::kErrorInvalidName, ""},
      {"\\\\?\\UNCx", platform::kErrorInvalidName, ""},
      {"\\\\.\\relative", platform::kErrorInvalidName, ""},
      {"\\\\server\\share", platform::kErrorBadNetPath, ""},
      {"\\/server", platform::kErrorBadNetPath, ""},
      {"//double/slash", 0, "//double/slash"},
      {"", platform::kErrorPathNotFound, ""},
      {"\\\\?\\", platform::kErrorPathNotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string native;
    EXPECT_EQ(platform::posix::NativePath(c.path, native), c.error);
    EXPECT_EQ(native, c.native);
  }
}

}  // namespace
