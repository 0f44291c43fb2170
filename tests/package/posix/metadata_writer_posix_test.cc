// A metadata file whose writes fail: on POSIX hosts the file size limit (RLIMIT_FSIZE) makes every
// write past it fail, as a full disk would.
#include <gtest/gtest.h>

#include <string>

#include "package/metadata_writer.h"
#include "support/posix/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ScopedFileSizeLimit;

TEST(MetadataWriterPosixTest, AWriteThatFailsIsRememberedUntilClose) {
  testing_support::TempDir dir;
  package::MetadataWriter writer;
  ASSERT_EQ(writer.Open(dir.Child("quarantined_metadata.json")), platform::kErrorSuccess);
  ScopedFileSizeLimit limit(0);
  ASSERT_TRUE(limit.ok());
  writer.Write("{\n");
  EXPECT_EQ(writer.error(), platform::kErrorSuccess);  // still buffered
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(writer.error(), platform::kErrorFileTooLarge);
}

TEST(MetadataWriterPosixTest, TextBeyondTheBufferFailsWhenItIsWritten) {
  testing_support::TempDir dir;
  package::MetadataWriter writer;
  ASSERT_EQ(writer.Open(dir.Child("quarantined_metadata.json")), platform::kErrorSuccess);
  ScopedFileSizeLimit limit(1024);
  ASSERT_TRUE(limit.ok());
  writer.Write(std::string(200 * 1024, 'x'));  // more than the buffer: handed to the file now
  EXPECT_EQ(writer.error(), platform::kErrorFileTooLarge);
  EXPECT_FALSE(writer.Close());
}

}  // namespace
