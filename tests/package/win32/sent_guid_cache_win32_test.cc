// A save whose rename fails: Windows refuses to replace a file that another opener holds without
// sharing its deletion. The old cache stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "package/sent_guid_cache.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

class SentGuidCacheWin32Test : public testing_support::LogFixture {};

TEST_F(SentGuidCacheWin32Test, ASaveWhoseRenameFailsLeavesTheOldCacheWholeAndIsLogged) {
  testing_support::TempDir dir;
  const std::string old = "{0A1B2C3D-0000-4000-8000-00000000000A}\r\n";
  WriteFileBytes(dir.path() / "guid_cache.txt", old);
  const std::string path = platform::JoinHostPath(dir.path().string(), "guid_cache.txt");
  // The holder shares only reading, not deletion, so the save's rename onto this file fails.
  platform::File holder;
  ASSERT_EQ(
      platform::OpenFile(path, platform::FileAccess::kRead,
                         platform::FileDisposition::kOpenExisting, platform::kShareRead, holder),
      platform::kErrorSuccess);
  package::BackupHandle handle;
  handle.sentGuids = {"{0A1B2C3D-0000-4000-8000-00000000000B}"};
  // The save fails and logs one message.
  EXPECT_FALSE(package::SaveSentGuids(handle, dir.path().string()));
  // The holder is closed before the old bytes are read back.
  holder.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "guid_cache.txt"), old);
  // The temporary file is gone after the failed rename.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "guid_cache.txt.new"));
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_EQ(messages.size(), 1u);
  // Only the message's prefix is checked; the error code after "0x" is not fixed by this test.
  EXPECT_EQ(messages[0].rfind("Failed to save sent guid cache " + path + " 0x", 0), 0u)
      << messages[0];
}

}  // namespace
