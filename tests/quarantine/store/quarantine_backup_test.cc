// Opening and closing the store on real quarantine folders.
#include "quarantine/store/quarantine_backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "allocation_failure.h"
#include "base/store_lock.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "platform/path_case.h"
#include "quarantine/store/csql_lite.h"
#include "sample_store/index/sample_index.h"
#include "store_test_util.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using quarantine::CloseQuarantineBackup;
using quarantine::OpenQuarantineBackup;
using quarantine::QuarantineBackup;
using quarantine::QuarIndexState;
using sample_store::IndexLayout;
using store_testing::Rows;
using store_testing::Scalar;
using testing_support::TempDir;
using testing_support::Utf8Path;

// Closes a store left open by a failed expectation.
struct OpenStore {
  // Takes the store lock before closing, as every close in these tests does. A store that never
  // opened stays null and is left alone.
  ~OpenStore() {
    if (store != nullptr) {
      base::StoreLockGuard guard(base::StoreLock());
      CloseQuarantineBackup(store);
    }
  }
  // Stores whatever the call leaves in the handle, so the destructor closes exactly what the last
  // open handed back.
  int Open(const std::string& folder) { return OpenQuarantineBackup(&store, folder); }
  QuarantineBackup* store = nullptr;
};

// The schema of the index at `path` as the sqlite3 shell sees it, one
// statement per line.
std::string SchemaFromShell(const TempDir& dir, const std::string& path) {
  // The statement text gets a ';' appended so that each row matches a line of ExpectedSchemaLines.
  // Rowid order is the order in which the tables and indexes were created.
  return store_testing::ShellQuery(dir, path,
                                   "SELECT sql || ';' FROM sqlite_master ORDER BY rowid;");
}

// sqlite_master keeps each CREATE statement exactly as it was run. So the comparison holds only if
// the creation list runs verbatim and in its own order, with nothing else added.
std::string ExpectedSchemaLines() {
  std::string lines;
  for (const std::string_view statement : quarantine::kSchemaCreation) {
    lines += std::string(statement) + "\n";
  }
  return lines;
}

// The folder and both its parents are missing. The first open makes them and the index but hands
// back no store, so the caller must open again to get one. That second open records the folder as
// StoreFolder().
TEST(OpenQuarantineBackupTest, MissingFolderGetsANewIndexThenOpens) {
  TempDir dir;
  const std::string folder =
      platform::JoinHostPath(platform::JoinHostPath(dir.Child("a"), "b"), "Q");
  OpenStore open;
  EXPECT_EQ(open.Open(folder), quarantine::kOpenNewEmptyIndex);
  EXPECT_EQ(open.store, nullptr);
  ASSERT_TRUE(std::filesystem::is_directory(Utf8Path(folder)));
  const std::string index = quarantine::IndexDatabasePath(folder);
  ASSERT_TRUE(std::filesystem::is_regular_file(Utf8Path(index)));
  EXPECT_EQ(quarantine::GetIndexState(folder, nullptr), QuarIndexState::Current);

  EXPECT_EQ(open.Open(folder), quarantine::kOpenOk);
  ASSERT_NE(open.store, nullptr);
  EXPECT_EQ(open.store->folder(), folder);
  ASSERT_NE(open.store->connection(), nullptr);
  EXPECT_TRUE(Rows(*open.store->connection(), std::string(quarantine::kSelectItems)).empty());
  EXPECT_EQ(quarantine::StoreFolder(), folder);
}

TEST(OpenQuarantineBackupTest, NewIndexHoldsExactlyTheSchemaStatements) {
  SKIP_WITHOUT_HOST_TOOL("sqlite3");
  TempDir dir;
  const std::string folder = dir.Child("Q");
  OpenStore open;
  ASSERT_EQ(open.Open(folder), quarantine::kOpenNewEmptyIndex);
  const std::string index = quarantine::IndexDatabasePath(folder);
  EXPECT_EQ(SchemaFromShell(dir, index), ExpectedSchemaLines());
  // integrity_check printing "ok" shows that the file is also a sound database, not just one
  // holding the right statements.
  EXPECT_EQ(store_testing::ShellQuery(dir, index, "PRAGMA integrity_check;"), "ok\n");
}

// A file that is not a database is replaced rather than opened. Afterwards each of the six tables
// exists and is empty.
TEST(OpenQuarantineBackupTest, TextFileIndexIsReplacedByAnEmptyIndex) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  testing_support::WriteFileBytes(Utf8Path(quarantine::IndexDatabasePath(folder)),
                                  "not an index\r\n");
  OpenStore open;
  EXPECT_EQ(open.Open(folder), quarantine::kOpenNewEmptyIndex);
  EXPECT_EQ(quarantine::GetIndexState(folder, nullptr), QuarIndexState::Current);
  quarantine::Csql_lite db;
  ASSERT_TRUE(db.Open(quarantine::IndexDatabasePath(folder)));
  for (const char* table : {"BackupItems", "BackupFiles", "BackupRegistry", "BackupCustomStream",
                            "BackupVersions", "BackupAttrs"}) {
    EXPECT_EQ(Scalar(db, std::string("SELECT count(*) FROM ") + table + ";"), "0");
  }
  // The checking connection is closed before the store opens the same file again.
  db.Close(false);
  EXPECT_EQ(open.Open(folder), quarantine::kOpenOk);

  if (testing_support::HostToolAvailable("sqlite3")) {
    EXPECT_EQ(SchemaFromShell(dir, quarantine::IndexDatabasePath(folder)), ExpectedSchemaLines());
  }
}

// Parameterised over the older layouts that opening must migrate to the current one.
class OpenOlderLayoutTest : public testing::TestWithParam<IndexLayout> {};

TEST_P(OpenOlderLayoutTest, IsMigratedInPlaceAndKeepsItsRows) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  {
    auto index = sample_store::SampleIndex::Create(folder, GetParam());
    ASSERT_TRUE(index);
    sample_store::ItemRow item;
    item.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
    ASSERT_TRUE(index->AddItem(item));
    sample_store::FileRow file;
    file.guid = item.guid;
    file.originalPath = "C:\\x.exe";
    file.backupFilename = "C:\\Quarantine\\x.bup";
    ASSERT_TRUE(index->AddFile(file));
  }
  OpenStore open;
  ASSERT_EQ(open.Open(folder), quarantine::kOpenOk);
  ASSERT_NE(open.store, nullptr);
  quarantine::ISQLInterface& db = *open.store->connection();
  EXPECT_EQ(quarantine::ComputeIndexState(db), QuarIndexState::Current);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupItems;"), "1");
  EXPECT_EQ(Scalar(db, "SELECT originalPath FROM BackupFiles;"), "C:\\x.exe");
  // Rows written before the migration read back unchanged. FileAttribute on the old row takes its
  // default of 32, and additionalInfo is null.
  EXPECT_EQ(Scalar(db, "SELECT FileAttribute FROM BackupFiles;"), "32");
  EXPECT_EQ(Scalar(db, "SELECT typeof(additionalInfo) FROM BackupItems;"), "null");
  if (GetParam() == IndexLayout::kFiveFileColumns) {
    EXPECT_EQ(Scalar(db,
                     "SELECT typeof(size) || typeof(createTime) || "
                     "typeof(modifyTime) || typeof(accessTime) || "
                     "typeof(actorProcessName) || typeof(isCreated) "
                     "FROM BackupFiles;"),
              "nullnullnullnullnullnull");
  }
  if (testing_support::HostToolAvailable("sqlite3")) {
    const std::string schema = SchemaFromShell(dir, quarantine::IndexDatabasePath(folder));
    // The column added by the migration carries its default; one that the
    // host product created does not.
    const char* fileAttribute =
        GetParam() == IndexLayout::kNoItemInfo ? "FileAttribute)" : "FileAttribute DEFAULT 32)";
    EXPECT_NE(schema.find(fileAttribute), std::string::npos) << schema;
    EXPECT_NE(schema.find("additionalInfo)"), std::string::npos) << schema;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OpenOlderLayoutTest,
                         testing::Values(IndexLayout::kFiveFileColumns,
                                         IndexLayout::kNoFileAttribute, IndexLayout::kNoItemInfo));

TEST(OpenQuarantineBackupTest, LockedIndexIsNeverDeleted) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  {
    auto index = sample_store::SampleIndex::Create(folder, IndexLayout::kCurrent);
    ASSERT_TRUE(index);
    sample_store::ItemRow item;
    item.guid = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
    ASSERT_TRUE(index->AddItem(item));
  }
  // Another connection (the host product's, say) holds the index exclusively:
  // the probes and the creation list cannot even read the schema.
  quarantine::Csql_lite holder;
  ASSERT_TRUE(holder.Open(quarantine::IndexDatabasePath(folder)));
  ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE; INSERT INTO BackupAttrs VALUES (1, 2, 3);"));
  OpenStore open;
  // The failure must not be taken for a broken index. The file is kept, which the two counts after
  // the commit show: both the item written here and the holder's attribute row are present.
  EXPECT_EQ(open.Open(folder), quarantine::kOpenStatementFailed);
  EXPECT_EQ(open.store, nullptr);
  ASSERT_TRUE(holder.Execute("COMMIT;"));
  holder.Close(false);

  // Once the lock is gone the index opens with its rows.
  ASSERT_EQ(open.Open(folder), quarantine::kOpenOk);
  EXPECT_EQ(Scalar(*open.store->connection(), "SELECT count(*) FROM BackupItems;"), "1");
  EXPECT_EQ(Scalar(*open.store->connection(), "SELECT count(*) FROM BackupAttrs;"), "1");
}

TEST(OpenQuarantineBackupTest, CreationBlockedByAnotherWriterKeepsTheFile) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  const std::string path = quarantine::IndexDatabasePath(folder);
  quarantine::Csql_lite holder;
  ASSERT_TRUE(holder.Open(path));
  ASSERT_TRUE(holder.Execute("CREATE TABLE Other(x); INSERT INTO Other VALUES (7);"));
  // The other writer's lock lets the schema be read, so every statement of
  // the creation list prepares, but none can run to its end.
  ASSERT_TRUE(holder.Execute("BEGIN IMMEDIATE;"));
  OpenStore open;
  // The open fails without deleting or replacing the file. Afterwards sqlite_master holds only
  // Other, so no creation statement was committed, and Other keeps its row.
  EXPECT_EQ(open.Open(folder), quarantine::kOpenStatementFailed);
  EXPECT_EQ(open.store, nullptr);
  ASSERT_TRUE(holder.Execute("COMMIT;"));
  EXPECT_EQ(Scalar(holder, "SELECT count(*) FROM sqlite_master;"), "1");
  EXPECT_EQ(Scalar(holder, "SELECT x FROM Other;"), "7");
  holder.Close(false);

  // Once the writer is done the tables are made in the same file.
  EXPECT_EQ(open.Open(folder), quarantine::kOpenNewEmptyIndex);
  ASSERT_EQ(open.Open(folder), quarantine::kOpenOk);
  EXPECT_EQ(Scalar(*open.store->connection(), "SELECT x FROM Other;"), "7");
}

TEST(IsTransientSqlErrorTest, SeparatesTheMomentFromTheContent) {
  // The first list must count as transient. 266 and 517 are extended codes whose low bytes, 10 and
  // 5, are already in the list, so an extended code must be judged transient like its low byte.
  for (const std::int64_t code : {5, 6, 10, 14, 8, 266 /* SQLITE_IOERR_READ */, 517}) {
    EXPECT_TRUE(quarantine::IsTransientSqlError(code)) << code;
  }
  for (const std::int64_t code : {0, 1, 11, 26}) {  // error, corrupt, not a database
    EXPECT_FALSE(quarantine::IsTransientSqlError(code)) << code;
  }
}

TEST(OpenQuarantineBackupTest, CurrentIndexIsUsedUnchanged) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  ASSERT_TRUE(sample_store::SampleIndex::Create(folder, IndexLayout::kCurrent));
  const auto before =
      std::filesystem::last_write_time(Utf8Path(quarantine::IndexDatabasePath(folder)));
  const std::string bytes =
      testing_support::ReadFileBytes(Utf8Path(quarantine::IndexDatabasePath(folder)));
  OpenStore open;
  ASSERT_EQ(open.Open(folder), quarantine::kOpenOk);
  // Opening an index that is already current writes nothing: its bytes and its modification time
  // stay the same.
  EXPECT_EQ(testing_support::ReadFileBytes(Utf8Path(quarantine::IndexDatabasePath(folder))), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(Utf8Path(quarantine::IndexDatabasePath(folder))),
            before);
}

TEST(OpenQuarantineBackupTest, LowerCaseFileAttributeStopsTheMigrationAtM7) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  {
    auto index = sample_store::SampleIndex::Create(folder, IndexLayout::kFiveFileColumns);
    ASSERT_TRUE(index);
    // SQLite compares column names without regard to case, so this lower-case column clashes with
    // the current layout's FileAttribute.
    ASSERT_TRUE(index->Execute("ALTER TABLE BackupFiles ADD COLUMN fileattribute;"));
  }
  OpenStore open;
  // A sentinel that is never dereferenced: a statement failure must leave the handle exactly as
  // the caller passed it.
  open.store = reinterpret_cast<QuarantineBackup*>(&open);  // must stay as it is
  EXPECT_EQ(OpenQuarantineBackup(&open.store, folder), quarantine::kOpenStatementFailed);
  EXPECT_EQ(open.store, reinterpret_cast<QuarantineBackup*>(&open));
  // Cleared before OpenStore's destructor runs, which would otherwise try to close the sentinel.
  open.store = nullptr;

  // M1 to M6 were applied and kept; M8 was never run.
  quarantine::Csql_lite db;
  ASSERT_TRUE(db.Open(quarantine::IndexDatabasePath(folder)));
  // The probe's text names the columns of BackupFiles. find is case-sensitive, so the lower-case
  // column is found and FileAttribute is not.
  const std::string files = Scalar(db, std::string(quarantine::kProbeBackupFiles));
  for (const char* column : {"size", "createTime", "modifyTime", "accessTime", "actorProcessName",
                             "isCreated", "fileattribute"}) {
    EXPECT_NE(files.find(column), std::string::npos) << column;
  }
  EXPECT_EQ(files.find("FileAttribute"), std::string::npos);
  EXPECT_EQ(Scalar(db, std::string(quarantine::kProbeBackupItems)).find("additionalInfo"),
            std::string::npos);
  db.Close(false);
  // The next open computes the state afresh and stops at M7 again.
  EXPECT_EQ(open.Open(folder), quarantine::kOpenStatementFailed);
}

TEST(OpenQuarantineBackupTest, HalfMadeIndexIsReplacedOnceAndThenOpens) {
  // BackupFiles with FileAttribute but no BackupItems reads as a layout without
  // tables, yet the creation list fails on BackupFiles after making the tables
  // before it. Those must not pass for the host product's own layout.
  TempDir dir;
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  {
    quarantine::Csql_lite db;
    ASSERT_TRUE(db.Open(quarantine::IndexDatabasePath(folder)));
    // Runs one statement of the creation list alone, the BackupFiles statement the comment above
    // describes.
    ASSERT_TRUE(db.Execute(std::string(quarantine::kSchemaCreation[3])));
    db.Close(false);
  }
  ASSERT_EQ(quarantine::GetIndexState(folder, nullptr), QuarIndexState::Empty);

  OpenStore open;
  // The half-made file is replaced once, with no store handed back, and the next open uses the new
  // index.
  EXPECT_EQ(open.Open(folder), quarantine::kOpenNewEmptyIndex);
  EXPECT_EQ(open.store, nullptr);
  ASSERT_EQ(open.Open(folder), quarantine::kOpenOk);
  ASSERT_NE(open.store, nullptr);
  quarantine::ISQLInterface& db = *open.store->connection();
  // Nine entries, the same count that running the creation list on an empty folder gives, so
  // nothing is left over from the half-made file.
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM sqlite_master;"), "9");
  for (const std::string_view sql :
       {quarantine::kSelectItems, quarantine::kSelectFiles, quarantine::kSelectRegistry,
        quarantine::kSelectCustomStreams, quarantine::kSelectVersions}) {
    // Each select takes one text parameter. Running each one against the new tables shows they
    // have every column that the reads need.
    quarantine::QueryInfo query(sql, quarantine::SqlValue::FromText("x"));
    EXPECT_TRUE(db.Execute(query)) << sql << ": " << db.LastErrorMessage();
  }
  if (testing_support::HostToolAvailable("sqlite3")) {
    EXPECT_EQ(SchemaFromShell(dir, quarantine::IndexDatabasePath(folder)), ExpectedSchemaLines());
  }
}

TEST(OpenQuarantineBackupTest, FolderOf245UnitsOpensAgainAndAgain) {
  TempDir dir;
  const std::string folder = store_testing::PathOfLength(dir.Child("L"), 245);
  ASSERT_EQ(platform::Utf16Length(folder), 245u);
  // The index path adds 14 units to the folder, so a 245-unit folder gives 259 units, the longest
  // index path that opens.
  ASSERT_EQ(platform::Utf16Length(quarantine::IndexDatabasePath(folder)), 259u);
  OpenStore open;
  ASSERT_EQ(open.Open(folder), quarantine::kOpenNewEmptyIndex);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(open.Open(folder), quarantine::kOpenOk) << "open " << i + 2;
    ASSERT_NE(open.store, nullptr);
    // Rows written and read back: the index's journal, beside the file, has a
    // longer name than the index itself.
    quarantine::ISQLInterface& db = *open.store->connection();
    // Each pass adds one row and the count grows by one, so the rows persist across close and
    // reopen.
    ASSERT_TRUE(db.Execute("INSERT INTO BackupAttrs VALUES (" + std::to_string(i) + ", 0, 0);"));
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupAttrs;"), std::to_string(i + 1));
    // Closed under the store lock and then nulled, so that neither the next pass nor the
    // destructor closes it again.
    base::StoreLockGuard guard(base::StoreLock());
    CloseQuarantineBackup(open.store);
    open.store = nullptr;
  }
}

TEST(OpenQuarantineBackupTest, FolderLengthLimitsCountUtf16Units) {
  TempDir dir;
  struct Case {
    std::size_t units;
    int status;
  };
  // 245 is the longest folder whose index path fits in 259 units. From 246 to 259 the folder is
  // accepted but its index cannot be opened. From 260 the folder itself is rejected.
  const Case cases[] = {{245, quarantine::kOpenNewEmptyIndex},
                        {246, quarantine::kOpenIndexUnusable},
                        {259, quarantine::kOpenIndexUnusable},
                        {260, quarantine::kOpenBadArgument},
                        {300, quarantine::kOpenBadArgument}};
  for (const Case& c : cases) {
    const std::string folder = store_testing::PathOfLength(dir.Child("L"), c.units);
    ASSERT_EQ(platform::Utf16Length(folder), c.units);
    // The folder exists already; "\\?\" lets Windows make one this long.
    std::filesystem::create_directories(Utf8Path(folder).parent_path());
    const platform::Win32Error made =
        platform::MakeDirectory(folder.front() == '/' ? folder : "\\\\?\\" + folder);
    ASSERT_TRUE(made == 0 || made == platform::kErrorAlreadyExists) << made;

    OpenStore open;
    EXPECT_EQ(open.Open(folder), c.status) << c.units;
    EXPECT_EQ(open.store, nullptr);
    // The folder is recorded even when its index is unusable. The cases run in order, so the 260
    // case shows that a rejected folder clears what the 259 case recorded.
    EXPECT_EQ(quarantine::StoreFolder(), c.units >= 260 ? "" : folder);
  }
  // Characters outside the BMP count twice: 130 of them are 260 units.
  std::string wide;
  // The text is 130 characters and 520 bytes long. Only its UTF-16 count of 260 decides.
  for (int i = 0; i < 130; ++i) wide += "\xF0\x9F\x98\x80";
  OpenStore open;
  EXPECT_EQ(open.Open(wide), quarantine::kOpenBadArgument);
}

TEST(OpenQuarantineBackupTest, MissingArgumentsGiveOneAndLeaveTheHandle) {
  OpenStore open;
  // A null handle pointer or an empty folder is rejected before anything else. The handle keeps
  // the sentinel value given to it.
  EXPECT_EQ(OpenQuarantineBackup(nullptr, "x"), quarantine::kOpenBadArgument);
  open.store = reinterpret_cast<QuarantineBackup*>(&open);
  EXPECT_EQ(OpenQuarantineBackup(&open.store, ""), quarantine::kOpenBadArgument);
  EXPECT_EQ(open.store, reinterpret_cast<QuarantineBackup*>(&open));
  open.store = nullptr;
}

TEST(OpenQuarantineBackupTest, NoMemoryForTheStoreObjectGivesFiveAndClearsTheHandle) {
  TempDir dir;
  // A folder text as long as the store object would take its failed
  // allocation first: this one is longer than any such object.
  const std::string folder = dir.Child(std::string(64, 'Q'));
  ASSERT_TRUE(sample_store::SampleIndex::Create(folder, IndexLayout::kCurrent));
  OpenStore open;
  open.store = reinterpret_cast<QuarantineBackup*>(&open);
  {
    // Fails one allocation of the store object's size. A pending count of zero afterwards shows
    // that this allocation was actually attempted.
    store_testing::ScopedAllocationFailure fail(sizeof(QuarantineBackup), 1);
    EXPECT_EQ(open.Open(folder), quarantine::kOpenOutOfMemory);
    EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
  }
  // Unlike a bad argument or a statement failure, running out of memory clears the handle.
  EXPECT_EQ(open.store, nullptr);
  EXPECT_EQ(open.Open(folder), quarantine::kOpenOk);
}

TEST(OpenQuarantineBackupTest, FolderThatCannotBeMadeGives24) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "plain", "a file");
  const std::string folder = platform::JoinHostPath(dir.Child("plain"), "Q");
  OpenStore open;
  // The parent is a plain file, so the folder cannot be created.
  EXPECT_EQ(open.Open(folder), quarantine::kOpenNoFolder);
  EXPECT_EQ(open.store, nullptr);
}

TEST(OpenQuarantineBackupTest, IndexThatCannotBeOpenedGivesTwo) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  // A folder where the index file should be: it neither opens nor deletes.
  std::filesystem::create_directories(Utf8Path(quarantine::IndexDatabasePath(folder)));
  OpenStore open;
  EXPECT_EQ(open.Open(folder), quarantine::kOpenIndexUnusable);
  // The directory is still there: an index path that cannot be opened is reported, not deleted.
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(quarantine::IndexDatabasePath(folder))));
}

TEST(OpenQuarantineBackupTest, StoreFolderFollowsTheHostsLetterCase) {
  TempDir dir;
  const std::string first = dir.Child("Store");
  const std::string other = dir.Child("STORE");
  OpenStore a;
  ASSERT_EQ(a.Open(first), quarantine::kOpenNewEmptyIndex);
  ASSERT_EQ(quarantine::StoreFolder(), first);
  OpenStore b;
  const int status = b.Open(other);
  // SamePathText tells whether the host takes the two spellings for one folder, as a
  // case-insensitive file system does.
  if (platform::SamePathText(first, other)) {
    // One folder in two spellings: the first spelling stays.
    EXPECT_EQ(status, quarantine::kOpenOk);
    EXPECT_EQ(quarantine::StoreFolder(), first);
    ASSERT_NE(b.store, nullptr);
    // The store keeps the spelling it was opened with, while StoreFolder keeps the first one.
    EXPECT_EQ(b.store->folder(), other);
  } else {
    // Two folders: the second gets its own index.
    EXPECT_EQ(status, quarantine::kOpenNewEmptyIndex);
    EXPECT_EQ(quarantine::StoreFolder(), other);
    EXPECT_TRUE(std::filesystem::is_regular_file(Utf8Path(quarantine::IndexDatabasePath(other))));
  }
}

TEST(OpenQuarantineBackupTest, OpensWhileTheCallerHoldsTheStoreLock) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  ASSERT_TRUE(sample_store::SampleIndex::Create(folder, IndexLayout::kCurrent));
  // OpenStore is destroyed before guard, so its destructor takes the store lock again while this
  // thread already holds it.
  base::StoreLockGuard guard(base::StoreLock());
  OpenStore open;
  EXPECT_EQ(open.Open(folder), quarantine::kOpenOk);
}

TEST(CloseQuarantineBackupTest, LeavesTheIndexAndBackupsUntouched) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  const std::string zero = "00000000-0000-0000-0000-000000000000";
  {
    auto index = sample_store::SampleIndex::Create(folder, IndexLayout::kCurrent);
    ASSERT_TRUE(index);
    sample_store::ItemRow item;
    item.guid = zero;
    ASSERT_TRUE(index->AddItem(item));
    sample_store::VersionRow version;
    version.guid = zero;
    ASSERT_TRUE(index->AddVersion(version));
  }
  // The backup archive lies in a quarantine subfolder and is named after the item's guid.
  const std::string archive =
      platform::JoinHostPath(platform::JoinHostPath(folder, "quarantine"), zero + ".zip");
  std::filesystem::create_directories(Utf8Path(archive).parent_path());
  testing_support::WriteFileBytes(Utf8Path(archive), "zip bytes");

  QuarantineBackup* store = nullptr;
  ASSERT_EQ(OpenQuarantineBackup(&store, folder), quarantine::kOpenOk);
  {
    base::StoreLockGuard guard(base::StoreLock());
    CloseQuarantineBackup(store);
  }
  // Closing only releases the store: the archive and the item and version rows are all still
  // there.
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(archive)));
  quarantine::Csql_lite db;
  ASSERT_TRUE(db.Open(quarantine::IndexDatabasePath(folder)));
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupItems;"), "1");
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM BackupVersions;"), "1");
}

TEST(IndexDatabaseTest, OpenStateRunAndDelete) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  std::unique_ptr<quarantine::ISQLInterface> connection;
  // An empty folder and a null output are refused, and no index file is created on refusal.
  EXPECT_FALSE(quarantine::OpenIndexDatabase("", &connection));
  EXPECT_FALSE(quarantine::OpenIndexDatabase(folder, nullptr));
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(quarantine::IndexDatabasePath(folder))));

  // Empty: no connection is kept.
  EXPECT_EQ(quarantine::GetIndexState(folder, &connection), QuarIndexState::Empty);
  EXPECT_EQ(connection, nullptr);
  // Running the list for the Empty state, the creation list, returns 0 and leaves a current index
  // that keeps its connection.
  EXPECT_EQ(
      quarantine::RunIndexStatements(folder, quarantine::StatementsForState(QuarIndexState::Empty)),
      0);
  EXPECT_EQ(quarantine::GetIndexState(folder, &connection), QuarIndexState::Current);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(Scalar(*connection, "SELECT count(*) FROM sqlite_master;"), "9");
  connection.reset();

  // Running the creation list again fails at its first statement.
  EXPECT_EQ(
      quarantine::RunIndexStatements(folder, quarantine::StatementsForState(QuarIndexState::Empty)),
      quarantine::kOpenStatementFailed);
  // Deleting succeeds once; a missing file and an empty folder both give false.
  EXPECT_TRUE(quarantine::DeleteIndexDatabase(folder));
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(quarantine::IndexDatabasePath(folder))));
  EXPECT_FALSE(quarantine::DeleteIndexDatabase(folder));
  EXPECT_FALSE(quarantine::DeleteIndexDatabase(""));

  // At 246 units the index path exceeds 259. Opening fails, even an empty statement list gives
  // kOpenIndexUnusable, and the state reads as Empty.
  const std::string tooLong = store_testing::PathOfLength(dir.Child("L"), 246);
  EXPECT_FALSE(quarantine::OpenIndexDatabase(tooLong, &connection));
  EXPECT_EQ(quarantine::RunIndexStatements(tooLong, {}), quarantine::kOpenIndexUnusable);
  EXPECT_EQ(quarantine::GetIndexState(tooLong, nullptr), QuarIndexState::Empty);
}

TEST(IndexDatabaseTest, NoMemoryForTheConnectionCreatesNothing) {
  TempDir dir;
  const std::string folder = dir.Child("Q");
  std::filesystem::create_directories(Utf8Path(folder));
  std::unique_ptr<quarantine::ISQLInterface> connection;
  {
    // Only the connection object's allocation fails, yet nothing is left behind: no connection and
    // no index file.
    store_testing::ScopedAllocationFailure fail(sizeof(quarantine::Csql_lite), 1);
    EXPECT_FALSE(quarantine::OpenIndexDatabase(folder, &connection));
    EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
  }
  EXPECT_EQ(connection, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(quarantine::IndexDatabasePath(folder))));
}

TEST(EnsureDirectoryTest, MakesMissingFoldersAndAcceptsExistingOnes) {
  TempDir dir;
  const std::string nested =
      platform::JoinHostPath(platform::JoinHostPath(dir.Child("x"), "y"), "z");
  EXPECT_TRUE(quarantine::EnsureDirectory(nested));
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(nested)));
  EXPECT_TRUE(quarantine::EnsureDirectory(nested));
  // A name that exists as a file counts as existing; a folder below a file
  // cannot be made.
  testing_support::WriteFileBytes(dir.path() / "plain", "x");
  EXPECT_TRUE(quarantine::EnsureDirectory(dir.Child("plain")));
  EXPECT_FALSE(quarantine::EnsureDirectory(platform::JoinHostPath(dir.Child("plain"), "below")));
  // An empty path is refused rather than taken as an existing folder.
  EXPECT_FALSE(quarantine::EnsureDirectory(""));
}

}  // namespace
