// How the per-item statements find an item's rows, as the query planner
// chooses, and the whole-table statements that give the same order.
#include "quarantine/store/row_order.h"

#include <gtest/gtest.h>

#include "base/store_lock.h"
#include "quarantine/store/csql_lite.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/quarantine_backup.h"
#include "sample_store/index/sample_index.h"
#include "support/temp_dir.h"

namespace {

using quarantine::PerItemRowOrder;
using sample_store::IndexLayout;

const std::string kFilesByIndex =
    "\"guid\" COLLATE \"BINARY\", \"itemIndex\" COLLATE \"BINARY\", rowid";
const std::string kRegistryByIndex = "\"guid\" COLLATE \"BINARY\", rowid";
const std::string kVersionsByIndex =
    "\"guid\" COLLATE \"BINARY\", \"itemid\" COLLATE \"BINARY\", \"scanner\" COLLATE \"BINARY\", "
    "rowid";

class RowOrderLayoutTest : public testing::TestWithParam<IndexLayout> {};

// On every layout, migrated or not, the statements of files, registry rows
// and versions search their index; only the custom streams are a full scan
// of their table for every item.
TEST_P(RowOrderLayoutTest, OnlyCustomStreamsAreScannedPerItem) {
  testing_support::TempDir dir;
  const std::string folder = dir.Child("Q");
  ASSERT_TRUE(sample_store::SampleIndex::Create(folder, GetParam()));
  quarantine::QuarantineBackup* store = nullptr;
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  quarantine::ISQLInterface& db = *store->connection();
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectFiles), kFilesByIndex);
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectRegistry), kRegistryByIndex);
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectVersions), kVersionsByIndex);
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectCustomStreams), "rowid");
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(store);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowOrderLayoutTest,
                         testing::ValuesIn(sample_store::kAllIndexLayouts));

TEST(RowOrderTest, OtherIndexesGiveTheirOwnOrderOrNone) {
  testing_support::TempDir dir;
  auto index = sample_store::SampleIndex::Create(dir.Child("Q"), IndexLayout::kCurrent);
  ASSERT_TRUE(index);
  for (const char* sql :
       {"DROP INDEX BackupFiles_idx;", "DROP INDEX BackupVersions_idx;",
        "DROP INDEX BackupRegistry_idx;",
        "CREATE INDEX files_desc ON BackupFiles (guid, itemIndex DESC);",
        "CREATE INDEX versions_nocase ON BackupVersions (guid, itemid COLLATE NOCASE);",
        "CREATE INDEX registry_expr ON BackupRegistry (guid, lower(keyName));",
        "CREATE INDEX streams_covering ON BackupCustomStream (guid, name);"}) {
    ASSERT_TRUE(index->Execute(sql)) << sql;
  }
  quarantine::Csql_lite db;
  ASSERT_TRUE(db.Open(index->path()));
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectFiles),
            "\"guid\" COLLATE \"BINARY\", \"itemIndex\" COLLATE \"BINARY\" DESC, rowid");
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectVersions),
            "\"guid\" COLLATE \"BINARY\", \"itemid\" COLLATE \"NOCASE\", rowid");
  // An index on an expression, and one that covers the statement, are not
  // followed: each item's own statement is run instead.
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectRegistry), std::nullopt);
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectCustomStreams), std::nullopt);

  ASSERT_TRUE(index->Execute("DROP INDEX registry_expr;"));
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kSelectRegistry), "rowid");
  // A statement that does not read one table by guid, or a missing table.
  EXPECT_EQ(PerItemRowOrder(db, quarantine::kCountFiles), std::nullopt);
  EXPECT_EQ(PerItemRowOrder(db, "SELECT name FROM Missing WHERE guid=?;"), std::nullopt);
  db.Close(false);
}

TEST(RowOrderTest, WholeTableStatementAddsAColumnAndTheOrder) {
  EXPECT_EQ(quarantine::PerItemTable(quarantine::kSelectCustomStreams), "BackupCustomStream");
  EXPECT_EQ(quarantine::PerItemTable(quarantine::kCountFiles), "BackupFiles");
  EXPECT_EQ(quarantine::PerItemTable(quarantine::kSelectItems), "");
  EXPECT_EQ(quarantine::WholeTableStatement(quarantine::kSelectCustomStreams, "guid", "rowid"),
            "SELECT name, guid FROM BackupCustomStream ORDER BY rowid;");
  EXPECT_EQ(quarantine::WholeTableStatement(quarantine::kSelectRegistry, "rowid", kRegistryByIndex),
            "SELECT guid, keyRoot, keyName, valueName, valueType, keyIs64Bit, wasAdded, "
            "registryValue, rowid FROM BackupRegistry ORDER BY " +
                kRegistryByIndex + ";");
}

}  // namespace
