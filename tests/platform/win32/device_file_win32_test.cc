// Windows device names in place of a file: the index could name one, and a read from a console or
// a pipe could wait forever. Each opener refuses them at once with ERROR_CANT_ACCESS_FILE.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/stream_file.h"
#include "support/temp_dir.h"

namespace {

TEST(DeviceFileWin32Test, DevicesAreRefusedAndFilesOpen) {
  testing_support::TempDir dir;
  const std::string file = dir.Child("plain.bin");
  testing_support::WriteFileBytes(testing_support::Utf8Path(file), "bytes");
  const struct {
    std::string path;
    platform::Win32Error expected;
  } cases[] = {
      {"NUL", platform::kErrorCantAccessFile},
      {"\\\\.\\NUL", platform::kErrorCantAccessFile},
      {file, platform::kErrorSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::File opened;
    EXPECT_EQ(
        platform::OpenFile(c.path, platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareRead, opened),
        c.expected);
    EXPECT_EQ(opened.IsOpen(), c.expected == platform::kErrorSuccess);
    platform::StreamFile stream;
    EXPECT_EQ(stream.Open(c.path), c.expected);
    EXPECT_EQ(stream.IsOpen(), c.expected == platform::kErrorSuccess);
  }
}

}  // namespace
