// A save whose writes fail (the file size limit stands in for a full disk) leaves the old cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "package/sent_guid_cache.h"
#include "platform/locations.h"
#include "support/log_fixture.h"
#include "support/posix/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedFileSizeLimit;
using testing_support::WriteFileBytes;

class SentGuidCachePosixTest : public testing_support::LogFixture {};

TEST_F(SentGuidCachePosixTest, ASaveWhoseWritesFailLeavesTheOldCacheWholeAndIsLogged) {
  testing_support::TempDir dir;
  const std::string old = "{0A1B2C3D-0000-4000-8000-00000000000A}\r\n";
  WriteFileBytes(dir.path() / "guid_cache.txt", old);
  package::BackupHandle handle;
  for (int i = 0; i < 1000; ++i) handle.sentGuids.insert(std::to_string(i));
  handle.sentGuids.insert(std::string(64 * 1024, 'x'));  // past the writer's buffer too
  bool saved = true;
  {
    // Room for the log line, not for the new text.
    ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    saved = package::SaveSentGuids(handle, dir.path().string());
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFileBytes(dir.path() / "guid_cache.txt"), old);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "guid_cache.txt.new"));
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Failed to save sent guid cache " +
                                     platform::JoinHostPath(dir.path().string(), "guid_cache.txt") +
                                     " 0xdf"});
}

}  // namespace
