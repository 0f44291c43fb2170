// A metadata file whose writes fail: on POSIX hosts the file size limit (RLIMIT_FSIZE) makes every
// write past it fail, as a full disk would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "package/metadata_writer.h"
#include "support/temp_dir.h"

namespace {

// Limits the size of files this process writes for its life; a write past the limit fails with
// EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previousHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_ = SIG_DFL;
  bool ok_ = false;
};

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
