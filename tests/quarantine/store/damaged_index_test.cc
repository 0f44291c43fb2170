// An index whose search index no longer matches its table (a damaged file): the entry of one
// item's row names another item. The store reads each item's rows as the table holds them, in
// the listing and in the per-item reads alike, says so in the log, and deletes nothing through
// the damaged index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/store_lock.h"
#include "quarantine/store/archive_path.h"
#include "quarantine/store/csql_lite.h"
#include "quarantine/store/damaged_indexes.h"
#include "quarantine/store/delete_quar_item.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/item_queries.h"
#include "quarantine/store/restore_item_files.h"
#include "sample_store/index/sample_index.h"
#include "store_test_util.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using quarantine::QuarItem;
using store_testing::Scalar;
using testing_support::TempDir;
using testing_support::Utf8Path;

const std::string kFirst = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
const std::string kSecond = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";

// Opens the index at `path` on a connection of its own, runs `sql`, closes it: each step sees the
// schema as the previous one left it.
void RunAlone(const std::string& path, const std::string& sql) {
  quarantine::Csql_lite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(db.Execute(sql)) << sql << ": " << db.LastErrorMessage();
  db.Close(false);
}

// Runs `change` on `table`'s rows while its search index `index` is hidden from SQLite (declared
// on BackupAttrs for the moment), so that the index keeps its entries for the rows as they were.
void ChangeBehindIndex(const std::string& path, const std::string& table, const std::string& index,
                       const std::string& columns, const std::string& change) {
  const auto declare = [&](const std::string& on, const std::string& onColumns) {
    RunAlone(path, "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE INDEX " +
                       index + " on " + on + " (" + onColumns + ")', tbl_name='" + on +
                       "' WHERE name='" + index + "';");
  };
  declare("BackupAttrs", "guid");
  RunAlone(path, change);
  declare(table, columns);
}

// The names of the item's entries of `kind`, in order.
std::vector<std::string> EntryNames(const QuarItem& item, std::uint32_t kind) {
  std::vector<std::string> names;
  for (const auto& entry : item.entries) {
    if (entry->kind == kind) names.push_back(entry->name);
  }
  return names;
}

struct DamageCase {
  const char* name;
  const char* table;  // empty: the index is left whole
  const char* index;
  const char* columns;
  const char* change;  // run behind the hidden index
  // The file and registry names of each item as its table rows say, in their order there.
  std::vector<std::string> firstFiles, secondFiles, firstKeys, secondKeys;
};

void PrintTo(const DamageCase& damage, std::ostream* out) { *out << damage.name; }

class DamagedIndexTest : public testing_support::LogFixture,
                         public testing::WithParamInterface<DamageCase> {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    folder_ = dir_.Child("Q");
    auto index = sample_store::SampleIndex::Create(folder_, sample_store::IndexLayout::kCurrent);
    ASSERT_TRUE(index);
    path_ = index->path();
    for (const std::string& guid : {kFirst, kSecond}) {
      sample_store::ItemRow item;
      item.guid = guid;
      ASSERT_TRUE(index->AddItem(item));
      sample_store::VersionRow version;
      version.guid = guid;
      ASSERT_TRUE(index->AddVersion(version));
      const std::string tag = guid == kFirst ? "first" : "second";
      for (int n = 0; n < 2; ++n) {
        sample_store::FileRow file;
        file.guid = guid;
        file.itemIndex = n;
        file.originalPath = "C:\\d\\" + tag + std::to_string(n) + ".exe";
        file.backupFilename = "x.zip";
        ASSERT_TRUE(index->AddFile(file));
      }
      sample_store::RegistryRow registry;
      registry.guid = guid;
      registry.keyName = "Software\\" + tag;
      ASSERT_TRUE(index->AddRegistry(registry));
    }
  }
  void TearDown() override {
    base::StoreLockGuard guard(base::StoreLock());
    if (list_) {
      for (auto& item : list_->items) quarantine::FreeQuarItem(std::move(item));
    }
    quarantine::CloseQuarantineBackup(store_);
  }

  void OpenAndList() {
    base::StoreLockGuard guard(base::StoreLock());
    ASSERT_EQ(quarantine::OpenQuarantineBackup(&store_, folder_), quarantine::kOpenOk);
    ASSERT_EQ(quarantine::ListQuarItems(store_, &list_), quarantine::kStoreOk);
    ASSERT_EQ(list_->items.size(), 2u);
  }

  const QuarItem& Listed(const std::string& guid) {
    for (const auto& item : list_->items) {
      if (quarantine::FormatItemId(item->id) == guid) return *item;
    }
    ADD_FAILURE() << guid << " not listed";
    return *list_->items.front();
  }

  TempDir dir_;
  std::string folder_;
  std::string path_;
  QuarantineBackup* store_ = nullptr;
  std::unique_ptr<quarantine::QuarItemList> list_;
};

TEST_P(DamagedIndexTest, ItemsReadAsTheirTableRowsSay) {
  const DamageCase& damage = GetParam();
  const bool damaged = *damage.table != '\0';
  if (damaged) ChangeBehindIndex(path_, damage.table, damage.index, damage.columns, damage.change);
  if (damaged) {
    quarantine::Csql_lite check;
    ASSERT_TRUE(check.Open(path_));
    EXPECT_NE(Scalar(check, std::string("PRAGMA integrity_check(") + damage.table + ");"), "ok");
  }
  OpenAndList();

  base::StoreLockGuard guard(base::StoreLock());
  const struct {
    const std::string& guid;
    const std::vector<std::string>& files;
    const std::vector<std::string>& keys;
  } expected[] = {{kFirst, damage.firstFiles, damage.firstKeys},
                  {kSecond, damage.secondFiles, damage.secondKeys}};
  for (const auto& item : expected) {
    SCOPED_TRACE(item.guid);
    const QuarItem& listed = Listed(item.guid);
    EXPECT_EQ(EntryNames(listed, quarantine::kEntryFile), item.files);
    EXPECT_EQ(EntryNames(listed, quarantine::kEntryRegistryKey32), item.keys);

    // The item's own statements: the entries read afresh and the names a restore would take.
    QuarItem alone;
    alone.id = listed.id;
    std::optional<std::string> backupPath;
    ASSERT_EQ(quarantine::ReadItemFiles(store_, &alone, &backupPath), quarantine::kStoreOk);
    ASSERT_EQ(quarantine::PopulateRegistryEntriesForGUID(store_, &alone, &backupPath),
              quarantine::kStoreOk);
    EXPECT_EQ(EntryNames(alone, quarantine::kEntryFile), item.files);
    EXPECT_EQ(EntryNames(alone, quarantine::kEntryRegistryKey32), item.keys);
    std::vector<std::string> restoreNames;
    ASSERT_EQ(quarantine::ReadItemRestoreNames(&listed, store_, restoreNames),
              quarantine::kStoreOk);
    EXPECT_EQ(restoreNames.size(), item.files.size());
  }

  const std::vector<std::string> logged = LoggedMessages();
  const std::string line = std::string("The table ") + damage.table +
                           " of the index is damaged: its rows are read without its indexes and "
                           "none of them is deleted";
  EXPECT_EQ(std::count(logged.begin(), logged.end(), line), damaged ? 1 : 0);
}

TEST_P(DamagedIndexTest, NothingIsDeletedThroughADamagedIndex) {
  const DamageCase& damage = GetParam();
  const bool damaged = *damage.table != '\0';
  if (damaged) ChangeBehindIndex(path_, damage.table, damage.index, damage.columns, damage.change);
  const std::string archive = quarantine::MakeArchivePath(folder_, kFirst);
  std::filesystem::create_directories(Utf8Path(archive).parent_path());
  testing_support::WriteFileBytes(Utf8Path(archive), "archive");
  ASSERT_TRUE(std::filesystem::exists(Utf8Path(archive)));
  OpenAndList();
  {
    base::StoreLockGuard guard(base::StoreLock());
    const int status = quarantine::DeleteQuarItem(store_, &Listed(kFirst).id);
    EXPECT_EQ(status, damaged ? quarantine::kStoreRolledBack : quarantine::kStoreOk);
  }
  quarantine::Csql_lite check;
  ASSERT_TRUE(check.Open(path_));
  const std::string rows = damaged ? "2" : "1";
  EXPECT_EQ(Scalar(check, "SELECT count(*) FROM BackupItems NOT INDEXED;"), rows);
  EXPECT_EQ(Scalar(check, "SELECT count(DISTINCT guid) FROM BackupFiles NOT INDEXED;"), rows);
  EXPECT_EQ(std::filesystem::exists(Utf8Path(archive)), damaged);
}

// A check that a lock stops says nothing of the file: no table is taken for damaged, each is
// named as unchecked, and the next check, without the lock, finds them whole.
TEST(DamagedIndexCheckTest, ALockedIndexIsNotTakenForDamaged) {
  TempDir dir;
  std::string path;
  {
    auto index =
        sample_store::SampleIndex::Create(dir.Child("Q"), sample_store::IndexLayout::kCurrent);
    ASSERT_TRUE(index);
    path = index->path();
  }
  quarantine::Csql_lite holder;
  ASSERT_TRUE(holder.Open(path));
  ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE;"));
  quarantine::Csql_lite reader;
  ASSERT_TRUE(reader.Open(path));
  std::vector<std::string> damaged;
  std::vector<std::string> unchecked;
  EXPECT_TRUE(quarantine::ShieldDamagedIndexes(reader, &damaged, &unchecked));
  EXPECT_TRUE(damaged.empty());
  EXPECT_EQ(unchecked.size(), std::size(quarantine::kItemTableNames));

  ASSERT_TRUE(holder.Execute("ROLLBACK;"));
  unchecked.clear();
  EXPECT_TRUE(quarantine::ShieldDamagedIndexes(reader, &damaged, &unchecked));
  EXPECT_TRUE(damaged.empty());
  EXPECT_TRUE(unchecked.empty());
}

const std::vector<std::string> kFirstFiles = {"C:\\d\\first0.exe", "C:\\d\\first1.exe"};
const std::vector<std::string> kSecondFiles = {"C:\\d\\second0.exe", "C:\\d\\second1.exe"};

INSTANTIATE_TEST_SUITE_P(
    Indexes, DamagedIndexTest,
    testing::Values(
        DamageCase{"Whole",
                   "",
                   "",
                   "",
                   "",
                   kFirstFiles,
                   kSecondFiles,
                   {"Software\\first\\"},
                   {"Software\\second\\"}},
        // The index still files the first item's second row under the first item.
        DamageCase{"FileRowMoved",
                   "BackupFiles",
                   "BackupFiles_idx",
                   "guid, itemIndex",
                   "UPDATE BackupFiles SET guid='6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4', "
                   "itemIndex=2 WHERE originalPath='C:\\d\\first1.exe';",
                   {"C:\\d\\first0.exe"},
                   {"C:\\d\\first1.exe", "C:\\d\\second0.exe", "C:\\d\\second1.exe"},
                   {"Software\\first\\"},
                   {"Software\\second\\"}},
        DamageCase{"RegistryRowMoved",
                   "BackupRegistry",
                   "BackupRegistry_idx",
                   "guid",
                   "UPDATE BackupRegistry SET guid='0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9' "
                   "WHERE keyName='Software\\second';",
                   kFirstFiles,
                   kSecondFiles,
                   {"Software\\first\\", "Software\\second\\"},
                   {}}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
