// Indexes far larger than a quarantine holds: very many file rows for one item, very many items,
// megabyte texts in every column. The listing and the restore finish, give the records the
// per-item reads give, and hold memory in proportion to what they keep (measured in the report;
// VAULTLIFT_SLOW_TESTS=1 takes the counts to a million).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/store_lock.h"
#include "platform/locations.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/restore_item_files.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "sample_store/index/sample_index.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using quarantine::QuarItemList;
using sample_store::SampleIndex;
using testing_support::TempDir;
using testing_support::Utf8Path;

constexpr char kGuid[] = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";

bool SlowTests() {
  const char* value = std::getenv("VAULTLIFT_SLOW_TESTS");
  return value != nullptr && std::string(value) == "1";
}

// Many rows: a million with VAULTLIFT_SLOW_TESTS=1, else enough to show the shape.
int ManyRows() { return SlowTests() ? 1000000 : 10000; }

// The rows 0 .. count-1 of a counter, for INSERT ... SELECT.
std::string Counter(int count) {
  return "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < " +
         std::to_string(count) + ") ";
}

class IndexBoundsTest : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    folder_ = dir_.Child("Q");
    index_ = SampleIndex::Create(folder_, sample_store::IndexLayout::kCurrent);
    ASSERT_TRUE(index_);
  }
  void TearDown() override {
    base::StoreLockGuard guard(base::StoreLock());
    if (list_) {
      for (auto& item : list_->items) quarantine::FreeQuarItem(std::move(item));
    }
    quarantine::CloseQuarantineBackup(store_);
  }

  void Run(const std::string& sql) { ASSERT_TRUE(index_->Execute(sql)) << index_->lastError(); }

  // `items` item rows that share one identifier, with `files` file rows for it.
  void WriteShared(int items, int files) {
    Run("BEGIN;");
    Run(Counter(items) +
        "INSERT INTO BackupItems(guid, creationTime, detectType, detectionName, reScannable, "
        "virusType, submitted) SELECT '" +
        kGuid + "', '2021-03-04 05:06:07', 1, 'Shared', 0, 2, 0 FROM c;");
    Run(std::string("INSERT INTO BackupVersions VALUES ('") + kGuid + "', 1, 0, 1, 0, 0, '');");
    Run(Counter(files) + "INSERT INTO BackupFiles SELECT '" + kGuid +
        "', n, 1, 'C:\\d\\f' || n || '.bin', 'C:\\Q\\x.zip', 1, 0, 0, 0, 'a.exe', 0, 32 FROM c;");
    Run("COMMIT;");
  }

  // Closes the index as written and lists it through the store.
  int OpenAndList() {
    index_.reset();
    EXPECT_EQ(quarantine::OpenQuarantineBackup(&store_, folder_), quarantine::kOpenOk);
    base::StoreLockGuard guard(base::StoreLock());
    return quarantine::ListQuarItems(store_, &list_);
  }

  TempDir dir_;
  std::string folder_;
  std::unique_ptr<SampleIndex> index_;
  QuarantineBackup* store_ = nullptr;
  std::unique_ptr<QuarItemList> list_;
};

TEST_F(IndexBoundsTest, ManyFileRowsForOneItem) {
  const int files = ManyRows();
  // All rows name one file of one zip: the first is restored, every later one finds it there.
  const std::string zip =
      sample_store::WriteArchivedBackup(folder_, kGuid, {{"C:\\d\\f.bin", "f"}});
  ASSERT_FALSE(zip.empty());
  Run("BEGIN;");
  Run(std::string("INSERT INTO BackupItems(guid, creationTime, detectType, detectionName, "
                  "reScannable, virusType, submitted) VALUES ('") +
      kGuid + "', '2021-03-04 05:06:07', 1, 'Many.Files', 0, 2, 0);");
  Run(std::string("INSERT INTO BackupVersions VALUES ('") + kGuid + "', 1, 0, 1, 0, 0, '');");
  Run(Counter(files) + "INSERT INTO BackupFiles SELECT '" + kGuid + "', n, 1, 'C:\\d\\f.bin', '" +
      zip + "', 1, 0, 0, 0, 'C:\\Windows\\explorer.exe', 0, 32 FROM c;");
  Run("COMMIT;");

  ASSERT_EQ(OpenAndList(), 0);
  ASSERT_EQ(list_->count(), 1);
  const quarantine::QuarItem& item = *list_->items[0];
  ASSERT_EQ(item.entryCount(), static_cast<std::uint32_t>(files));
  EXPECT_EQ(item.entries.back()->name, "C:\\d\\f.bin");

  if (!SlowTests()) {
    // Every row goes to the restore; the first file is restored, the others already exist.
    const std::string out = dir_.Child("out");
    std::filesystem::create_directories(Utf8Path(out));
    std::uint32_t count = 0;
    EXPECT_EQ(quarantine::RestoreItemFiles(nullptr, &item, store_, out, &count),
              static_cast<int>(quarantine::kRestoreFailed));
    EXPECT_EQ(count, 1u);
    const std::vector<std::string> log = LoggedMessages();
    EXPECT_EQ(log.back(), "QuarManager::RestoreFiles : EXIT, retval : 17");
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Failed to (retVal 17) restore file to : " +
                             platform::JoinHostPath(out, "f.bin") + ": "),
              files - 1);
  }
}

TEST_F(IndexBoundsTest, ManyItems) {
  const int items = ManyRows();
  Run("BEGIN;");
  // Distinct identifiers from the counter: the last twelve digits are its hexadecimal value.
  const std::string guid = "'6f1c2a90-0b3d-4e5f-8a7b-' || printf('%012x', n)";
  Run(Counter(items) +
      "INSERT INTO BackupItems(guid, creationTime, detectType, detectionName, reScannable, "
      "virusType, submitted) SELECT " +
      guid + ", '2021-03-04 05:06:07', 1, 'Many.Items', 0, 2, 0 FROM c;");
  Run(Counter(items) + "INSERT INTO BackupVersions SELECT " + guid +
      ", n + 1, 0, 1, 0, 0, '' FROM c;");
  Run(Counter(items) + "INSERT INTO BackupFiles SELECT " + guid +
      ", 0, 1, 'C:\\d\\f' || n || '.bin', 'C:\\Q\\quarantine\\x.zip', 1, 0, 0, 0, "
      "'C:\\Windows\\explorer.exe', 0, 32 FROM c;");
  Run("COMMIT;");

  ASSERT_EQ(OpenAndList(), 0);
  ASSERT_EQ(list_->count(), items);
  const quarantine::QuarItem& last = *list_->items.back();
  EXPECT_EQ(
      quarantine::FormatItemId(last.id), "6f1c2a90-0b3d-4e5f-8a7b-" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%012x", items - 1);
        return std::string(hex);
      }());
  ASSERT_EQ(last.entryCount(), 1u);
  EXPECT_EQ(last.entries[0]->name, "C:\\d\\f" + std::to_string(items - 1) + ".bin");
  ASSERT_TRUE(last.version);
  EXPECT_EQ(last.version->itemId, static_cast<std::uint32_t>(items));
}

// Every item row of one identifier gets all of that identifier's file rows, as its own file
// statement gives them: M item rows and F file rows list as M times F entries. The index stays
// small while the listing grows with the product (see the report of the run).
TEST_F(IndexBoundsTest, ItemRowsSharingAnIdentifierEachGetAllItsFiles) {
  const int items = 200;
  const int files = 200;
  WriteShared(items, files);
  ASSERT_EQ(OpenAndList(), 0);
  ASSERT_EQ(list_->count(), items);
  for (const auto& item : list_->items) {
    ASSERT_EQ(item->entryCount(), static_cast<std::uint32_t>(files));
    EXPECT_EQ(item->entries.back()->name, "C:\\d\\f" + std::to_string(files - 1) + ".bin");
  }
}

// Copies beyond a million records fail the listing at once, with a line that says why, instead of
// taking gigabytes (3000 rows sharing 3000 records would need nine million copies).
TEST_F(IndexBoundsTest, SharedIdentifierBeyondTheCopyBoundFailsTheListing) {
  WriteShared(1002, 1000);  // 1001 copies of 1000 records
  EXPECT_EQ(OpenAndList(), quarantine::kStoreOutOfMemory);
  EXPECT_EQ(list_, nullptr);
  EXPECT_EQ(LoggedMessages(),
            std::vector<std::string>{"Items that share an identifier need 1001000 copies of their "
                                     "records, more than the 1000000 a listing makes"});
}

TEST_F(IndexBoundsTest, MegabyteTexts) {
  constexpr int kMegabyte = 1 << 20;
  const std::string mb = "substr(replace(hex(zeroblob(" + std::to_string(kMegabyte) +
                         ")), '0', 'a'), 1, " + std::to_string(kMegabyte) + ")";
  Run("BEGIN;");
  Run(std::string("INSERT INTO BackupItems VALUES ('") + kGuid + "', '2021-03-04 05:06:07', 1, " +
      mb + ", 0, 2, 0, zeroblob(" + std::to_string(4 * kMegabyte) + "));");
  Run(std::string("INSERT INTO BackupVersions VALUES ('") + kGuid + "', 1, 0, 1, 0, 0, " + mb +
      ");");
  // A megabyte path whose last name is a megabyte too, and a megabyte zip name and actor.
  Run(std::string("INSERT INTO BackupFiles VALUES ('") + kGuid + "', 0, 1, 'C:\\d\\' || " + mb +
      ", " + mb + ", 1, 0, 0, 0, " + mb + ", 0, 32);");
  Run(std::string("INSERT INTO BackupRegistry VALUES ('") + kGuid + "', 'HKLM', " + mb + ", " + mb +
      ", 1, 0, 0, " + mb + ");");
  Run(std::string("INSERT INTO BackupCustomStream VALUES ('") + kGuid + "', zeroblob(" +
      std::to_string(kMegabyte) + "), " + mb + ");");
  Run("COMMIT;");

  ASSERT_EQ(OpenAndList(), 0);
  ASSERT_EQ(list_->count(), 1);
  const quarantine::QuarItem& item = *list_->items[0];
  EXPECT_FALSE(item.detectionName);  // longer than a column text is kept
  EXPECT_EQ(item.additionalInfo.size(), static_cast<std::size_t>(4 * kMegabyte));
  ASSERT_EQ(item.entryCount(), 3u);
  EXPECT_EQ(item.entries[0]->name.size(), static_cast<std::size_t>(kMegabyte) + 5);
  ASSERT_TRUE(item.entries[0]->fileInfo);
  EXPECT_FALSE(item.entries[0]->fileInfo->actorProcessName);
  EXPECT_EQ(item.entries[1]->name.size(), 2u * kMegabyte + 1);
  EXPECT_EQ(item.entries[2]->name.size(), static_cast<std::size_t>(kMegabyte));
  ASSERT_TRUE(item.version);
  EXPECT_EQ(item.version->additional.size(), static_cast<std::size_t>(kMegabyte));
  // backupPath: the first file's zip name is too long to keep, so the item's own archive path.
  ASSERT_TRUE(item.backupPath);
  EXPECT_NE(item.backupPath->find(kGuid), std::string::npos);

  // The restore refuses the megabyte name without writing anything, and says so.
  const std::string out = dir_.Child("out");
  std::filesystem::create_directories(Utf8Path(out));
  std::uint32_t count = 0;
  EXPECT_EQ(quarantine::RestoreItemFiles(nullptr, &item, store_, out, &count),
            static_cast<int>(quarantine::kRestoreFailed));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(std::filesystem::is_empty(Utf8Path(out)));
  EXPECT_EQ(LoggedMessages().back(), "QuarManager::RestoreFiles : EXIT, retval : 17");
}

}  // namespace
