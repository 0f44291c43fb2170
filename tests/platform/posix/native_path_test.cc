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
