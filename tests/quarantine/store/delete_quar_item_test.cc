// Deleting an item's rows and its content file. Nothing in the program calls
// it; it is built and tested all the same.
#include "quarantine/store/delete_quar_item.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/store_lock.h"
#include "platform/locations.h"
#include "quarantine/store/archive_path.h"
#include "quarantine/store/csql_lite.h"
#include "sample_store/index/sample_index.h"
#include "store_test_util.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using store_testing::Scalar;
using testing_support::TempDir;
using testing_support::Utf8Path;

const std::string kGuid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
// A second item with only an item row and a version row; every delete of kGuid must leave both, so
// RowsLeft(kOther) stays "1 0 0 0 1".
const std::string kOther = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// Each test builds a fresh index under folder_, writes the content files it needs, opens the store
// and deletes by identifier. It then checks rows through RowsLeft and files on disk: legacy_ is
// the .bup file the first file row names, and archive_ is kGuid's archive path.
class DeleteQuarItemTest : public testing::Test {
 protected:
  // Only paths are computed here; nothing exists on disk until MakeStore and MakeFiles run.
  void SetUp() override {
    folder_ = dir_.Child("Q");
    legacy_ = platform::JoinHostPath(folder_, kGuid + ".bup");
    archive_ = quarantine::MakeArchivePath(folder_, kGuid);
  }
  // Close takes the store lock and resets store_ to nullptr, so it can run again, as the case loop
  // below does between cases.
  void TearDown() override { Close(); }

  // An index where kGuid has a row in every table (its first file row stored
  // as `bupOrSql`, when given) and kOther has an item row and a version.
  void MakeStore(std::optional<std::string> bupOrSql) {
    auto index = sample_store::SampleIndex::Create(folder_, sample_store::IndexLayout::kCurrent);
    ASSERT_TRUE(index);
    for (const std::string& guid : {kGuid, kOther}) {
      sample_store::ItemRow item;
      item.guid = guid;
      ASSERT_TRUE(index->AddItem(item));
      sample_store::VersionRow version;
      version.guid = guid;
      ASSERT_TRUE(index->AddVersion(version));
    }
    // bupOrSql is spliced into the SQL as written, so "2" stores an integer and "'2'" stores text.
    // Row 0 names legacy_; row 1 is always archived and names another file.
    if (bupOrSql) {
      ASSERT_TRUE(index->Execute(
          "INSERT INTO BackupFiles (guid, itemIndex, bupOrSql, originalPath, backupFilename) "
          "VALUES ('" +
          kGuid + "', 0, " + *bupOrSql + ", 'C:\\a.exe', '" + legacy_ + "');"));
      ASSERT_TRUE(index->Execute(
          "INSERT INTO BackupFiles (guid, itemIndex, bupOrSql, originalPath, backupFilename) "
          "VALUES ('" +
          kGuid + "', 1, 1, 'C:\\b.exe', 'elsewhere');"));
    }
    sample_store::RegistryRow registry;
    registry.guid = kGuid;
    ASSERT_TRUE(index->AddRegistry(registry));
    ASSERT_TRUE(index->AddCustomStream({kGuid, "bytes", "S"}));
  }

  void MakeFiles() {
    std::filesystem::create_directories(Utf8Path(archive_).parent_path());
    testing_support::WriteFileBytes(Utf8Path(archive_), "archive");
    testing_support::WriteFileBytes(Utf8Path(legacy_), "legacy");
  }

  void Open() { ASSERT_EQ(quarantine::OpenQuarantineBackup(&store_, folder_), 0); }
  void Close() {
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::CloseQuarantineBackup(store_);
    store_ = nullptr;
  }
  int Delete(const std::string& guid) {
    const auto id = quarantine::ParseItemId(guid);
    return quarantine::DeleteQuarItem(store_, &id);
  }

  // Rows of `guid` left in the five tables, as the sqlite3 shell (or, without
  // it, our own connection) counts them.
  std::string RowsLeft(const std::string& guid) {
    std::string sql;
    for (const char* table :
         {"BackupItems", "BackupFiles", "BackupRegistry", "BackupCustomStream", "BackupVersions"}) {
      // Builds one SELECT of five subqueries joined with ' ', in table order. For example, "1 2 1
      // 1 1" means one item, two file rows, one registry row, one custom stream and one version.
      sql += std::string(sql.empty() ? "SELECT " : " || ' ' || ") + "(SELECT count(*) FROM " +
             table + " WHERE guid='" + guid + "')";
    }
    sql += ";";
    // With the shell present, the store's connection is closed first so the shell reads the file
    // alone, then reopened; only the shell's first output line is kept.
    if (testing_support::HostToolAvailable("sqlite3")) {
      Close();
      const std::string counts =
          store_testing::ShellQuery(dir_, quarantine::IndexDatabasePath(folder_), sql);
      Open();
      return counts.substr(0, counts.find('\n'));
    }
    return Scalar(*store_->connection(), sql);
  }

  TempDir dir_;
  std::string folder_;
  std::string legacy_;
  std::string archive_;
  QuarantineBackup* store_ = nullptr;
};

TEST_F(DeleteQuarItemTest, ContentFileFollowsTheFirstFileRow) {
  struct Case {
    const char* name;
    std::optional<std::string> bupOrSql;  // none: no file row
    bool archiveDeleted;
    bool legacyDeleted;
  };
  // Only the first file row's bupOrSql picks the file: 1 or no row deletes the archive and 2 the
  // legacy file. 3 and the text '2' delete neither, yet the delete still reports kStoreOk.
  const Case cases[] = {
      {"no file row", std::nullopt, true, false},
      {"archived", "1", true, false},
      {"legacy", "2", false, true},
      {"other value", "3", false, false},
      {"not an integer", "'2'", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing the previous store and wiping the folder gives each case a new index and new files.
    TearDown();
    std::filesystem::remove_all(Utf8Path(folder_));
    MakeStore(c.bupOrSql);
    MakeFiles();
    Open();
    EXPECT_EQ(Delete(kGuid), quarantine::kStoreOk);
    EXPECT_EQ(RowsLeft(kGuid), "0 0 0 0 0");
    EXPECT_EQ(RowsLeft(kOther), "1 0 0 0 1");
    EXPECT_EQ(std::filesystem::exists(Utf8Path(archive_)), !c.archiveDeleted);
    EXPECT_EQ(std::filesystem::exists(Utf8Path(legacy_)), !c.legacyDeleted);
  }
}

TEST_F(DeleteQuarItemTest, AbsentItemWithOrWithoutItsArchive) {
  MakeStore(std::nullopt);
  Open();
  const std::string absent = "11111111-2222-3333-4444-555555555555";
  // Here the absent identifier has no archive, which gives kStoreContentNotDeleted. Once its
  // archive exists, the delete removes it and reports kStoreNotFound.
  EXPECT_EQ(Delete(absent), quarantine::kStoreContentNotDeleted);
  const std::string archive = quarantine::MakeArchivePath(folder_, absent);
  std::filesystem::create_directories(Utf8Path(archive).parent_path());
  testing_support::WriteFileBytes(Utf8Path(archive), "zip");
  EXPECT_EQ(Delete(absent), quarantine::kStoreNotFound);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(archive)));
  // kGuid is untouched; its 0 file rows come from MakeStore(nullopt).
  EXPECT_EQ(RowsLeft(kGuid), "1 0 1 1 1");
}

TEST_F(DeleteQuarItemTest, ContentFileThatCannotBeDeletedGives13AfterTheRows) {
  MakeStore("2");
  Open();  // the legacy file does not exist
  // The legacy file named by bupOrSql 2 was never written, so its removal fails. Yet RowsLeft
  // shows every row already gone: the rows are deleted before the file.
  EXPECT_EQ(Delete(kGuid), quarantine::kStoreContentNotDeleted);
  EXPECT_EQ(RowsLeft(kGuid), "0 0 0 0 0");
}

TEST_F(DeleteQuarItemTest, FailedDeleteRollsEverythingBack) {
  MakeStore("1");
  MakeFiles();
  Open();
  // The trigger aborts the delete when it reaches BackupRegistry, after other tables may already
  // have been touched.
  ASSERT_TRUE(store_->connection()->Execute(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON BackupRegistry BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;"));
  EXPECT_EQ(Delete(kGuid), quarantine::kStoreRolledBack);
  // The archive survives, so content is removed only after every row delete succeeds.
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(archive_)));
  ASSERT_TRUE(store_->connection()->Execute("DROP TRIGGER refuse;"));
  EXPECT_EQ(RowsLeft(kGuid), "1 2 1 1 1");

  // A transaction that cannot begin (one is open already) is rolled back too.
  ASSERT_TRUE(store_->connection()->Execute("BEGIN;"));
  EXPECT_EQ(Delete(kGuid), quarantine::kStoreRolledBack);
  EXPECT_EQ(RowsLeft(kGuid), "1 2 1 1 1");
}

TEST_F(DeleteQuarItemTest, ArgumentsAndFailedFileQuery) {
  MakeStore("1");
  Open();
  // A backup that was constructed but never opened has no connection, and gets the same status as
  // nullptr.
  QuarantineBackup bare("Q");
  const auto id = quarantine::ParseItemId(kGuid);
  EXPECT_EQ(quarantine::DeleteQuarItem(&bare, &id), quarantine::kStoreNoConnection);
  EXPECT_EQ(quarantine::DeleteQuarItem(nullptr, &id), quarantine::kStoreNoConnection);
  EXPECT_EQ(quarantine::DeleteQuarItem(store_, nullptr), quarantine::kStoreBadArgument);
  // With BackupFiles renamed, the file query fails and nothing else is deleted, as the intact
  // counts after the rename back show.
  ASSERT_TRUE(store_->connection()->Execute("ALTER TABLE BackupFiles RENAME TO Gone;"));
  EXPECT_EQ(Delete(kGuid), quarantine::kStoreQueryFailed);
  ASSERT_TRUE(store_->connection()->Execute("ALTER TABLE Gone RENAME TO BackupFiles;"));
  EXPECT_EQ(RowsLeft(kGuid), "1 2 1 1 1");
}

}  // namespace
