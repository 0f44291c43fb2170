// The index is never reached through a symbolic link, and a new index is
// private to its owner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/store_lock.h"
#include "platform/locations.h"
#include "quarantine/store/csql_lite.h"
#include "quarantine/store/quarantine_backup.h"
#include "sample_store/index/sample_index.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;

// The permission bits of `path`, or -1 when it cannot be looked at.
int ModeOf(const std::string& path) {
  // lstat looks at the link itself instead of following it, and the stat struct starts zeroed.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return -1;
  // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file-type
  // bits, so the result compares directly with 0600.
  return static_cast<int>(info.st_mode & 07777);
}

// The index path is a dangling link. The open is refused, no store is handed back, nothing is
// created at the target, and the link itself is left in place.
TEST(IndexLinkPosixTest, LinkToAMissingFileCreatesNothingWhereItPoints) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  const std::string target = dir.Child("elsewhere.db");
  std::filesystem::create_symlink(Utf8Path(target),
                                  Utf8Path(quarantine::IndexDatabasePath(folder)));

  QuarantineBackup* store = nullptr;
  EXPECT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenIndexUnusable);
  EXPECT_EQ(store, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(target)));
  EXPECT_TRUE(std::filesystem::is_symlink(Utf8Path(quarantine::IndexDatabasePath(folder))));
}

TEST(IndexLinkPosixTest, LinkToAnIndexElsewhereIsNotUsed) {
  TempDir dir;
  const std::string other = dir.Child("Other");
  {
    // A real index is built in another folder, and its bytes are saved so the test can show the
    // refused open never wrote to it.
    auto index = sample_store::SampleIndex::Create(other, sample_store::IndexLayout::kNoItemInfo);
    ASSERT_TRUE(index);
  }
  const std::string target = quarantine::IndexDatabasePath(other);
  const std::string bytes = ReadFileBytes(Utf8Path(target));
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  std::filesystem::create_symlink(Utf8Path(target),
                                  Utf8Path(quarantine::IndexDatabasePath(folder)));

  QuarantineBackup* store = nullptr;
  EXPECT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenIndexUnusable);
  EXPECT_EQ(store, nullptr);
  // Neither migrated nor replaced.
  EXPECT_TRUE(ReadFileBytes(Utf8Path(target)) == bytes);
  EXPECT_TRUE(std::filesystem::is_symlink(Utf8Path(quarantine::IndexDatabasePath(folder))));

  // The lower-level connection refuses the link too, both with the default open and with the
  // second argument true, and stays closed.
  quarantine::Csql_lite db;
  EXPECT_FALSE(db.Open(quarantine::IndexDatabasePath(folder)));
  EXPECT_FALSE(db.Open(quarantine::IndexDatabasePath(folder), true));
  EXPECT_FALSE(db.IsOpen());
}

// A link higher up in the folder path is accepted. The first open creates a new empty index and
// the second finds it, and the file is stored under real/Q.
TEST(IndexLinkPosixTest, FolderBelowALinkedParentOpens) {
  TempDir dir;
  std::filesystem::create_directories(Utf8Path(dir.Child("real")));
  std::filesystem::create_directory_symlink(Utf8Path(dir.Child("real")),
                                            Utf8Path(dir.Child("via")));
  const std::string folder = platform::JoinHostPath(dir.Child("via"), "Q");

  QuarantineBackup* store = nullptr;
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenNewEmptyIndex);
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  EXPECT_TRUE(std::filesystem::is_regular_file(
      Utf8Path(quarantine::IndexDatabasePath(dir.Child("real") + "/Q"))));
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(store);
}

// A newly created index has mode 0600. The journal is checked while the transaction is still open,
// before COMMIT, and must also have mode 0600.
TEST(IndexLinkPosixTest, NewIndexAndItsJournalAreTheOwnersOnly) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  QuarantineBackup* store = nullptr;
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenNewEmptyIndex);
  const std::string path = quarantine::IndexDatabasePath(folder);
  EXPECT_EQ(ModeOf(path), 0600);

  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  quarantine::ISQLInterface& db = *store->connection();
  ASSERT_TRUE(db.Execute("BEGIN; INSERT INTO BackupAttrs VALUES (1, 2, 3);"));
  EXPECT_EQ(ModeOf(path + "-journal"), 0600);
  EXPECT_TRUE(db.Execute("COMMIT;"));
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(store);
}

}  // namespace
