// The run's handle on the store, with its log lines.
#include "package/backup_handle.h"

#include <gtest/gtest.h>

#include "platform/locations.h"
#include "quarantine/store/csql_lite.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

// Each test gets its own temporary directory, plus the captured log from LogFixture.
class BackupHandleTest : public testing_support::LogFixture {
 protected:
  // A quarantine folder whose index already has its tables.
  std::string ReadyFolder() {
    // The index file is created inside this folder, and later tests delete it as Quarantine.db.
    const std::string folder = dir_.Child("Quarantine");
    package::BackupHandle first;
    first.quarantineFolder = folder;
    package::OpenBackupHandle(first);  // creates the tables, returns 4
    return folder;
  }

  testing_support::TempDir dir_;
};

// On a fresh folder the open fails and the handle stays closed. The log line joins the folder path
// and the status in hex, here 0x4.
TEST_F(BackupHandleTest, IndexWithoutTablesIsReportedWithItsCode) {
  package::BackupHandle handle;
  handle.quarantineFolder = dir_.Child("Quarantine");
  EXPECT_FALSE(package::OpenBackupHandle(handle));
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"Failed to open quarantine backup " +
                                                       handle.quarantineFolder + " 0x4"});
}

TEST_F(BackupHandleTest, OpensOnceAndClosesOnce) {
  const std::string folder = ReadyFolder();
  // Clears the failure line that ReadyFolder's first open logged, so only this test's lines are
  // compared.
  SetUp();  // a fresh log
  package::BackupHandle handle;
  handle.quarantineFolder = folder;
  EXPECT_TRUE(package::OpenBackupHandle(handle));
  ASSERT_TRUE(handle.IsOpen());
  quarantine::QuarantineBackup* const store = handle.store;
  // A second open of an already open handle returns false and logs a line. It keeps the same store
  // pointer and does not open a second store.
  EXPECT_FALSE(package::OpenBackupHandle(handle));
  EXPECT_EQ(handle.store, store);  // still the one store
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"Successfully opened quarantine backup " + folder,
                                      "Quarantine backup handle is already open"}));

  // Close returns true only while a store is open; the repeated close returns false. Neither close
  // adds a log line, so the count stays at the two lines from opening.
  EXPECT_TRUE(package::CloseBackupHandle(handle));
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_FALSE(package::CloseBackupHandle(handle));
  // Closing logs nothing.
  EXPECT_EQ(LoggedMessages().size(), 2u);
}

// A handle that was never opened cannot be closed. Closing it leaves sentGuids as it was, logs
// nothing, and creates no folder on disk.
TEST_F(BackupHandleTest, ClosingANeverOpenedHandleTouchesNothing) {
  package::BackupHandle handle;
  handle.quarantineFolder = dir_.Child("never");
  handle.sentGuids.insert("{6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2A3B4}");
  EXPECT_FALSE(package::CloseBackupHandle(handle));
  EXPECT_EQ(handle.sentGuids.size(), 1u);
  EXPECT_TRUE(LoggedMessages().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "never"));
}

TEST_F(BackupHandleTest, FailedOpenLogsTheStatus) {
  // A regular file named "plain" sits where a directory is needed, so the quarantine folder below
  // it cannot be made. The open fails with status 0x18 in the log.
  testing_support::WriteFileBytes(dir_.path() / "plain", "x");
  package::BackupHandle handle;
  handle.quarantineFolder = platform::JoinHostPath(dir_.Child("plain"), "Q");
  EXPECT_FALSE(package::OpenBackupHandle(handle));
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"Failed to open quarantine backup " +
                                                       handle.quarantineFolder + " 0x18"});
}

// When an open handle is destroyed, its store is closed. The proof is that its index file can then
// be deleted and the folder reopened from nothing.
TEST_F(BackupHandleTest, DestroyingAnOpenHandleClosesTheStore) {
  const std::string folder = ReadyFolder();
  {
    package::BackupHandle handle;
    handle.quarantineFolder = folder;
    ASSERT_TRUE(package::OpenBackupHandle(handle));
  }
  // With the store closed the index can be removed and the folder reopened
  // from scratch.
  std::filesystem::remove(std::filesystem::path(std::u8string(folder.begin(), folder.end())) /
                          "Quarantine.db");
  package::BackupHandle again;
  again.quarantineFolder = folder;
  // The index is created anew, so the first open again reports status 4 and the second succeeds.
  EXPECT_FALSE(package::OpenBackupHandle(again));  // 4: a new, empty index
  EXPECT_TRUE(package::OpenBackupHandle(again));
}

}  // namespace
