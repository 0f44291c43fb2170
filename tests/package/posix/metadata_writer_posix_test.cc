// A metadata file on a full disk: only POSIX hosts have a device (/dev/full) whose every write
// fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/metadata_writer.h"

namespace {

TEST(MetadataWriterPosixTest, AWriteThatFailsIsRememberedUntilClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  package::MetadataWriter writer;
  ASSERT_EQ(writer.Open("/dev/full"), platform::kErrorSuccess);
  writer.Write("{\n");
  EXPECT_EQ(writer.error(), platform::kErrorSuccess);  // still buffered
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(writer.error(), platform::kErrorDiskFull);
}

TEST(MetadataWriterPosixTest, TextBeyondTheBufferFailsWhenItIsWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  package::MetadataWriter writer;
  ASSERT_EQ(writer.Open("/dev/full"), platform::kErrorSuccess);
  writer.Write(std::string(200 * 1024, 'x'));  // more than the buffer: handed to the file now
  EXPECT_EQ(writer.error(), platform::kErrorDiskFull);
  EXPECT_FALSE(writer.Close());
}

}  // namespace
