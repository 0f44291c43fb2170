// The sample store builder's made-up items, written in every layout and read
// back through the store.
#include "sample_store/index/sample_items.h"

#include <gtest/gtest.h>

#include "base/store_lock.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"
#include "store_test_util.h"
#include "support/temp_dir.h"

namespace {

using sample_store::IndexLayout;
using store_testing::Rows;
using store_testing::Scalar;

// Each layout's name parses back to the same layout. The text Current and the empty text are not
// accepted.
TEST(SampleLayoutNameTest, NamesRoundTrip) {
  for (const IndexLayout layout : sample_store::kAllIndexLayouts) {
    EXPECT_EQ(sample_store::ParseIndexLayout(sample_store::IndexLayoutName(layout)), layout);
  }
  EXPECT_EQ(sample_store::ParseIndexLayout("Current"), std::nullopt);
  EXPECT_EQ(sample_store::ParseIndexLayout(""), std::nullopt);
}

// Three planned items get distinct guids in a form that the item-id parser and formatter reproduce
// exactly. Each item has two files whose row size matches the content length. The first file of
// the first item carries bupOrSql 1, and that of the second item carries 2.
TEST(SampleItemsTest, GuidsAreDistinctIndexTexts) {
  const auto items = sample_store::PlanSampleItems("Q", 3);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(items[0].item.guid, items[1].item.guid);
  for (const auto& sample : items) {
    const std::string& guid = sample.item.guid;
    EXPECT_EQ(quarantine::FormatItemId(quarantine::ParseItemId(guid)), guid);
    ASSERT_EQ(sample.files.size(), 2u);
    for (const auto& file : sample.files) {
      EXPECT_EQ(file.row.guid, guid);
      EXPECT_EQ(file.row.size, static_cast<std::int64_t>(file.content.size()));
    }
  }
  EXPECT_EQ(items[0].files[0].row.bupOrSql, 1);
  EXPECT_EQ(items[1].files[0].row.bupOrSql, 2);
}

class SampleStoreLayoutTest : public testing::TestWithParam<IndexLayout> {};

TEST_P(SampleStoreLayoutTest, OpensWithEveryRowInPlace) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child("Q");
  const auto items = sample_store::PlanSampleItems(folder, 4);
  {
    std::string error;
    auto index = sample_store::SampleIndex::Create(folder, GetParam(), &error);
    ASSERT_TRUE(index) << error;
    ASSERT_TRUE(sample_store::WriteIndexRows(*index, items, &error)) << error;
    // A second index in the same folder is refused.
    EXPECT_FALSE(sample_store::SampleIndex::Create(folder, GetParam(), &error));
    // The refused second Create must name the clash in its error text.
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  }

  quarantine::QuarantineBackup* store = nullptr;
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  quarantine::ISQLInterface& db = *store->connection();
  // Four planned items give 8 file rows and 8 registry rows at two each, plus one custom stream
  // and one version row each.
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupItems;"), "4");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupFiles;"), "8");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupRegistry;"), "8");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupCustomStream;"), "4");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupVersions;"), "4");

  const auto& sample = items[1];
  quarantine::QueryInfo files(quarantine::kSelectFiles,
                              quarantine::SqlValue::FromText(sample.item.guid));
  ASSERT_TRUE(db.Execute(files));
  ASSERT_EQ(files.rows.size(), 2u);
  // Row 1 is the second file of items[1], so the query returns files in the order they were
  // written. Column 4 holds the backup file name.
  const auto entry = quarantine::FileEntryFromRow(*files.rows[1]);
  EXPECT_EQ(entry->name, sample.files[1].row.originalPath);
  EXPECT_EQ(quarantine::ColumnText(*files.rows[1], 4), sample.files[1].row.backupFilename);
  // The five-column layout has no size or actor-process column, so the entry reads 0 and no name
  // there. The attribute reads 32 in every layout.
  const bool fullFiles = GetParam() != IndexLayout::kFiveFileColumns;
  EXPECT_EQ(entry->fileInfo->fileSize,
            fullFiles ? static_cast<std::uint64_t>(sample.files[1].row.size) : 0u);
  EXPECT_EQ(
      entry->fileInfo->actorProcessName,
      fullFiles ? std::optional<std::string>(sample.files[1].row.actorProcessName) : std::nullopt);
  EXPECT_EQ(entry->fileInfo->fileAttribute, 32u);

  auto itemRows = Rows(db, std::string(quarantine::kSelectItems));
  ASSERT_EQ(itemRows.size(), 4u);
  // The item rows also come back in planning order. Additional info survives only in the current
  // layout and reads empty in the others.
  const auto item = quarantine::ItemFromRow(*itemRows[1]);
  EXPECT_EQ(quarantine::FormatItemId(item->id), sample.item.guid);
  EXPECT_EQ(quarantine::FormatCreationTime(item->creationTime), sample.item.creationTime);
  EXPECT_EQ(item->detectionName, sample.item.detectionName);
  const std::string& info = *sample.item.additionalInfo;
  EXPECT_EQ(item->additionalInfo, GetParam() == IndexLayout::kCurrent
                                      ? std::vector<std::uint8_t>(info.begin(), info.end())
                                      : std::vector<std::uint8_t>());

  quarantine::QueryInfo version(quarantine::kSelectVersions,
                                quarantine::SqlValue::FromText(sample.item.guid));
  ASSERT_TRUE(db.Execute(version));
  ASSERT_EQ(version.rows.size(), 1u);
  EXPECT_EQ(quarantine::VersionFromRow(*version.rows[0])->creationDate,
            static_cast<std::uint64_t>(sample.version.creationdate));

  // The store is closed under the store lock, as the other store tests do.
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(store);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SampleStoreLayoutTest,
                         testing::ValuesIn(sample_store::kAllIndexLayouts));

}  // namespace
