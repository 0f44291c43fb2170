// The index layouts, their probes and their migrations, on real index files.
#include "quarantine/store/index_schema.h"

#include <gtest/gtest.h>

#include "quarantine/store/csql_lite.h"
#include "sample_store/index/sample_index.h"
#include "store_test_util.h"
#include "support/temp_dir.h"

namespace {

using quarantine::ComputeIndexState;
using quarantine::Csql_lite;
using quarantine::QuarIndexState;
using sample_store::IndexLayout;
using store_testing::Rows;
using store_testing::Scalar;
using testing_support::TempDir;

// Runs the statements the way the store does: stop at the first whose
// LastError is not 0. Returns how many ran cleanly.
std::size_t RunList(Csql_lite& db, std::span<const std::string_view> list) {
  // Counts only statements that left LastError at 0, so the result is the index of the first
  // failing statement. With the nine creation statements all clean it is 9; if the seventh fails
  // it is 6.
  std::size_t done = 0;
  for (const std::string_view statement : list) {
    db.Execute(std::string(statement));
    if (db.LastError() != 0) break;
    ++done;
  }
  return done;
}

// A file with no tables probes as Empty. The Empty list must be exactly the nine creation
// statements, must leave the file Current, and Current must need no list at all.
TEST(IndexSchemaTest, NewFileIsEmptyAndCurrentAfterTheCreationList) {
  TempDir dir;
  Csql_lite db;
  ASSERT_TRUE(db.Open(dir.Child("Quarantine.db")));
  EXPECT_EQ(ComputeIndexState(db), QuarIndexState::Empty);
  const auto list = quarantine::StatementsForState(QuarIndexState::Empty);
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(RunList(db, list), 9u);
  EXPECT_EQ(ComputeIndexState(db), QuarIndexState::Current);
  EXPECT_TRUE(quarantine::StatementsForState(QuarIndexState::Current).empty());
  // The stored CREATE texts are the statements themselves, without ";".
  auto rows = Rows(db, "SELECT sql FROM sqlite_master ORDER BY rowid;");
  ASSERT_EQ(rows.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    // The ";" is appended because the stored text lacks it, so each list entry must end in exactly
    // one ";".
    EXPECT_EQ((*rows[i])[0].Text() + ";", list[i]);
  }
}

// Pins each migration list by length and by the statements that tell the lists apart. The
// NeedsAttribute list ends with the one statement that makes up the NeedsItemInfo list.
TEST(IndexSchemaTest, MigrationListsPerState) {
  const auto files = quarantine::StatementsForState(QuarIndexState::NeedsFileColumns);
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files.front(), "ALTER TABLE BackupFiles ADD COLUMN size;");
  const auto attribute = quarantine::StatementsForState(QuarIndexState::NeedsAttribute);
  ASSERT_EQ(attribute.size(), 2u);
  EXPECT_EQ(attribute[0], "ALTER TABLE BackupFiles ADD COLUMN FileAttribute DEFAULT 32;");
  EXPECT_EQ(attribute[1], "ALTER TABLE BackupItems ADD COLUMN additionalInfo;");
  const auto info = quarantine::StatementsForState(QuarIndexState::NeedsItemInfo);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0], "ALTER TABLE BackupItems ADD COLUMN additionalInfo;");
}

// One older layout that SampleIndex can build, the state the probe must report for it, and how
// many migration statements that state's list holds.
struct LayoutCase {
  IndexLayout layout;
  QuarIndexState state;
  std::size_t migrations;
};

class OlderLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(OlderLayoutTest, IsRecognisedAndMigratedToCurrent) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  std::string error;
  // Builds the older layout with one item and one file row through the sample index. The index is
  // then destroyed before the store's own connection opens the file.
  auto index = sample_store::SampleIndex::Create(dir.Child("q"), c.layout, &error);
  ASSERT_TRUE(index) << error;
  sample_store::ItemRow item;
  item.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
  ASSERT_TRUE(index->AddItem(item));
  sample_store::FileRow file;
  file.guid = item.guid;
  file.originalPath = "C:\\old.exe";
  file.backupFilename = "C:\\Quarantine\\old.bup";
  file.bupOrSql = 2;
  file.actorProcessName = "actor.exe";
  file.fileAttribute = 0x21;  // kept only where the layout has the column
  ASSERT_TRUE(index->AddFile(file));
  // The path is copied first, because index.reset() destroys the object that holds it.
  const std::string path = index->path();
  index.reset();

  Csql_lite db;
  ASSERT_TRUE(db.Open(path));
  ASSERT_EQ(ComputeIndexState(db), c.state);
  const auto list = quarantine::StatementsForState(c.state);
  EXPECT_EQ(list.size(), c.migrations);
  // Every statement of the list must run cleanly on a real file of that layout, not just on a
  // fresh one.
  EXPECT_EQ(RunList(db, list), c.migrations);
  EXPECT_EQ(ComputeIndexState(db), QuarIndexState::Current);

  // The old row reads FileAttribute 32 and null for every column added now.
  auto rows = Rows(db,
                   "SELECT typeof(size), typeof(createTime), typeof(modifyTime), "
                   "typeof(accessTime), typeof(actorProcessName), "
                   "typeof(isCreated), FileAttribute FROM BackupFiles;");
  ASSERT_EQ(rows.size(), 1u);
  // Only the eight-statement list adds size through isCreated. Only there must all six read
  // "null". For the other layouts the row was written with those columns, so none may read "null".
  // With 2 migrations, added is 0 and column < added is false for all six.
  const std::size_t added = c.migrations == 8 ? 6 : 0;
  for (std::size_t column = 0; column < 6; ++column) {
    EXPECT_EQ((*rows[0])[column].Text() == "null", column < added) << column;
  }
  // Only kNoItemInfo had FileAttribute when the row was written, so 0x21 survives there. In the
  // other layouts the column is added with DEFAULT 32, so the old row reads 32.
  EXPECT_EQ((*rows[0])[6].Int64(), c.layout == IndexLayout::kNoItemInfo ? file.fileAttribute : 32);
  // additionalInfo is added by every list, so the old item reads null in all three layouts.
  EXPECT_EQ(Scalar(db, "SELECT typeof(additionalInfo) FROM BackupItems;"), "null");
}

// One case per older layout. The list lengths 8, 2 and 1 shrink as the layout gets closer to
// Current.
INSTANTIATE_TEST_SUITE_P(
    Layouts, OlderLayoutTest,
    testing::Values(LayoutCase{IndexLayout::kFiveFileColumns, QuarIndexState::NeedsFileColumns, 8},
                    LayoutCase{IndexLayout::kNoFileAttribute, QuarIndexState::NeedsAttribute, 2},
                    LayoutCase{IndexLayout::kNoItemInfo, QuarIndexState::NeedsItemInfo, 1}));

// The probe does not see the lower-case "fileattribute" as FileAttribute. It picks a list that
// adds the column again, and that ALTER fails because SQLite compares column names without case.
// In the first case the six statements before it ran, so ran is 6. In the second the failing ALTER
// is the first statement, so ran is 0.
TEST(IndexSchemaTest, FileAttributeIsMatchedCaseSensitively) {
  struct Case {
    const char* files;
    QuarIndexState state;
    std::size_t ran;  // statements of the list before the one that failed
  };
  const Case cases[] = {
      {"CREATE TABLE BackupFiles(guid, itemIndex, bupOrSql, originalPath, "
       "backupFilename, fileattribute);",
       QuarIndexState::NeedsFileColumns, 6},
      {"CREATE TABLE BackupFiles(guid, itemIndex, bupOrSql, originalPath, "
       "backupFilename, size, createTime, modifyTime, accessTime, "
       "actorProcessName, isCreated, fileattribute);",
       QuarIndexState::NeedsAttribute, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Csql_lite db;
    ASSERT_TRUE(db.Open(dir.Child("Quarantine.db")));
    ASSERT_TRUE(db.Execute(c.files));
    ASSERT_TRUE(db.Execute("CREATE TABLE BackupItems(guid);"));
    ASSERT_EQ(ComputeIndexState(db), c.state) << c.files;
    // M7 is a duplicate column, which stops the list before M8.
    EXPECT_EQ(RunList(db, quarantine::StatementsForState(c.state)), c.ran);
    // LastError is still 1 from the failing ALTER, because RunList stops without running anything
    // after it.
    EXPECT_EQ(db.LastError(), 1);
    EXPECT_NE(std::string(db.LastErrorMessage()).find("duplicate column"), std::string::npos);
    // The list stopped before it could add additionalInfo, so BackupItems has only guid.
    EXPECT_EQ(Scalar(db,
                     "SELECT count(*) FROM pragma_table_info('BackupItems') "
                     "WHERE name='additionalInfo';"),
              "0");
  }
}

// Finding FileAttribute is not enough for a known state; BackupItems must also exist. Files
// without FileAttribute are classed as NeedsAttribute even when BackupItems is absent.
TEST(IndexSchemaTest, MissingTablesReadAsEmpty) {
  struct Case {
    const char* schema;
    QuarIndexState state;
  };
  const Case cases[] = {
      // FileAttribute in BackupFiles but no BackupItems.
      {"CREATE TABLE BackupFiles(guid, FileAttribute);", QuarIndexState::Empty},
      // Only BackupItems.
      {"CREATE TABLE BackupItems(guid, additionalInfo);", QuarIndexState::Empty},
      // BackupItems is not probed for the older file layouts.
      {"CREATE TABLE BackupFiles(guid, actorProcessName);", QuarIndexState::NeedsAttribute},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Csql_lite db;
    ASSERT_TRUE(db.Open(dir.Child("Quarantine.db")));
    ASSERT_TRUE(db.Execute(c.schema));
    EXPECT_EQ(ComputeIndexState(db), c.state) << c.schema;
  }
}

// Open is asserted to succeed on a text file. The probe then reads Empty, and the first creation
// statement fails, so nothing of the list runs.
TEST(IndexSchemaTest, NotADatabaseReadsAsEmptyAndFailsToCreate) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "Quarantine.db",
                                  "this is a text file, not an index\n");
  Csql_lite db;
  ASSERT_TRUE(db.Open(dir.Child("Quarantine.db")));
  EXPECT_EQ(ComputeIndexState(db), QuarIndexState::Empty);
  EXPECT_EQ(RunList(db, quarantine::StatementsForState(QuarIndexState::Empty)), 0u);
  EXPECT_EQ(db.LastError(), 26);  // SQLITE_NOTADB
}

// Registry values written through the sample index must keep their storage class. Integers,
// including 2^40 and 0xFFFFFFFF, must stay integers, and text must stay text.
TEST(IndexSchemaTest, RegistryValuesKeepTheirTypes) {
  TempDir dir;
  auto index = sample_store::SampleIndex::Create(dir.Child("q"), IndexLayout::kCurrent);
  ASSERT_TRUE(index);
  struct Case {
    std::int64_t type;
    std::variant<std::int64_t, std::string> value;
    const char* stored;
  };
  const Case cases[] = {{11, std::int64_t{1} << 40, "integer"},
                        {1, std::string("text value"), "text"},
                        {4, std::int64_t{0xFFFFFFFF}, "integer"}};
  for (const Case& c : cases) {
    sample_store::RegistryRow row;
    row.guid = "g";
    row.keyName = "Software\\Foo";
    // The value name comes from the type, so each of the three rows differs.
    row.valueName = "v" + std::to_string(c.type);
    row.valueType = c.type;
    row.registryValue = c.value;
    ASSERT_TRUE(index->AddRegistry(row));
  }
  Csql_lite db;
  ASSERT_TRUE(db.Open(index->path()));
  // Rowid order matches the order of cases, so row i is checked against cases[i].
  auto rows = Rows(db,
                   "SELECT typeof(registryValue), registryValue FROM "
                   "BackupRegistry ORDER BY rowid;");
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*rows[i])[0].Text(), cases[i].stored);
  }
  EXPECT_EQ((*rows[0])[1].Int64(), std::int64_t{1} << 40);
  EXPECT_EQ((*rows[1])[1].Text(), "text value");
  EXPECT_EQ((*rows[2])[1].Int64(), 0xFFFFFFFF);
}

}  // namespace
