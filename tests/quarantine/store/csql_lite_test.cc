// The SQL access layer on real database files.
#include "quarantine/store/csql_lite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "allocation_failure.h"
#include "platform/text.h"
#include "store_test_util.h"
#include "support/temp_dir.h"

namespace {

using quarantine::Csql_lite;
using quarantine::QueryInfo;
using quarantine::SqlValue;
using Kind = quarantine::SqlValue::Kind;
using store_testing::Rows;
using testing_support::TempDir;

// Each test gets a new database file in its own temporary folder, with an untyped BackupFiles
// table.
class CsqlLiteTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Open(dir_.Child("test.db")));
    ASSERT_TRUE(db_.Execute("CREATE TABLE BackupFiles(guid, itemIndex, originalPath);"));
  }

  TempDir dir_;
  Csql_lite db_;
};

// A statement that returns no rows still succeeds and leaves rows empty.
TEST_F(CsqlLiteTest, BeginRunsToItsEndWithoutRows) {
  QueryInfo query("BEGIN;");
  EXPECT_TRUE(db_.Execute(query));
  EXPECT_TRUE(query.rows.empty());
  EXPECT_TRUE(db_.Execute("COMMIT;"));
}

// A UTF-16 parameter binds as text and matches the UTF-8 'a' rows, so the count is 2.
TEST_F(CsqlLiteTest, CountWithOneWideTextParameterGivesOneIntegerRow) {
  ASSERT_TRUE(
      db_.Execute("INSERT INTO BackupFiles VALUES ('a', 0, 'x'), ('a', 1, 'y'), "
                  "('b', 0, 'z');"));
  QueryInfo query("SELECT count(*) FROM BackupFiles WHERE guid=?;", SqlValue(std::u16string(u"a")));
  ASSERT_TRUE(db_.Execute(query));
  ASSERT_EQ(query.rows.size(), 1u);
  ASSERT_EQ(query.rows[0]->size(), 1u);
  EXPECT_EQ((*query.rows[0])[0].kind(), Kind::Integer);
  EXPECT_EQ((*query.rows[0])[0].Int64(), 2);
}

// Both statements bind the same parameter list, and rows from each are appended: 2 paths, then 1
// count row, 3 in all.
TEST_F(CsqlLiteTest, SeveralStatementsShareParametersAndAccumulateRows) {
  ASSERT_TRUE(
      db_.Execute("INSERT INTO BackupFiles VALUES ('a', 0, 'x'), ('a', 1, 'y'), "
                  "('b', 0, 'z');"));
  QueryInfo query(
      "SELECT originalPath FROM BackupFiles WHERE guid=? ORDER BY itemIndex; "
      "SELECT count(*) FROM BackupFiles WHERE guid=?;",
      SqlValue::FromText("a"));
  ASSERT_TRUE(db_.Execute(query));
  ASSERT_EQ(query.rows.size(), 3u);
  EXPECT_EQ((*query.rows[0])[0].Text(), "x");
  EXPECT_EQ((*query.rows[1])[0].Text(), "y");
  EXPECT_EQ((*query.rows[2])[0].Int64(), 2);
}

// After a failed prepare, LastError holds SQLITE_ERROR. The next Execute sets it back to 0, but
// the message text is kept.
TEST_F(CsqlLiteTest, SyntaxErrorSetsLastErrorUntilTheNextExecute) {
  QueryInfo bad("SELEC guid FROM BackupFiles;");
  EXPECT_FALSE(db_.Execute(bad));
  EXPECT_EQ(db_.LastError(), SQLITE_ERROR);
  const std::string message = db_.LastErrorMessage();
  EXPECT_NE(message.find("syntax error"), std::string::npos) << message;

  EXPECT_TRUE(db_.Execute("SELECT 1;"));
  EXPECT_EQ(db_.LastError(), 0);
  EXPECT_EQ(std::string(db_.LastErrorMessage()), message);
}

// Only whitespace after the last statement is skipped. A trailing comment, or no statement at all,
// fails with LastError still 0.
TEST_F(CsqlLiteTest, TrailingBlanksAreSkippedButATrailingCommentFails) {
  struct Case {
    const char* sql;
    bool result;
  };
  const Case cases[] = {
      {"SELECT 1;   \n\n\t ", true},
      {"SELECT 1; -- done", false},
      {"SELECT 1; /* done */", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    QueryInfo query(c.sql);
    EXPECT_EQ(db_.Execute(query), c.result) << c.sql;
    EXPECT_EQ(db_.LastError(), 0) << c.sql;
  }
}

// A failing step leaves LastError at 0 and puts the step's code in LastRunError. Each Execute
// clears LastRunError, and a prepare failure leaves it 0.
TEST_F(CsqlLiteTest, StepFailureGivesFalseWithLastErrorZeroAndTheStepsCode) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE u(x UNIQUE); INSERT INTO u VALUES (1);"));
  EXPECT_FALSE(db_.Execute("INSERT INTO u VALUES (1);"));
  EXPECT_EQ(db_.LastError(), 0);
  EXPECT_EQ(db_.LastRunError(), SQLITE_CONSTRAINT);

  // Another connection's exclusive lock stops a read at its first step.
  Csql_lite holder;
  // A second connection on the same file takes the exclusive lock.
  ASSERT_TRUE(holder.Open(dir_.Child("test.db")));
  ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE;"));
  EXPECT_FALSE(db_.Execute("SELECT count(*) FROM u;"));
  EXPECT_EQ(db_.LastError(), 0);
  EXPECT_EQ(db_.LastRunError(), SQLITE_BUSY);
  ASSERT_TRUE(holder.Execute("ROLLBACK;"));

  EXPECT_TRUE(db_.Execute("SELECT count(*) FROM u;"));
  EXPECT_EQ(db_.LastRunError(), 0);
  EXPECT_FALSE(db_.Execute("SELEC 1;"));
  EXPECT_EQ(db_.LastRunError(), 0);
}

// Changes counts the rows touched by the last statement: 3 inserted, then 2 deleted. The three
// inserted rows got rowids 1 to 3.
TEST_F(CsqlLiteTest, ChangesCountsTheLastStatement) {
  ASSERT_TRUE(
      db_.Execute("INSERT INTO BackupFiles VALUES ('a', 0, 'x'), ('a', 1, 'y'), "
                  "('b', 0, 'z');"));
  EXPECT_EQ(db_.Changes(), 3);
  EXPECT_EQ(db_.LastInsertRowId(), 3);
  QueryInfo del("DELETE FROM BackupFiles WHERE guid=?;", SqlValue::FromUtf8Text("a"));
  EXPECT_TRUE(db_.Execute(del));
  EXPECT_EQ(db_.Changes(), 2);
}

// A closed connection fails Execute without touching LastError or the last Changes count.
TEST_F(CsqlLiteTest, WithoutConnectionExecuteFailsAndKeepsChanges) {
  ASSERT_TRUE(db_.Execute("INSERT INTO BackupFiles VALUES ('a', 0, 'x');"));
  ASSERT_EQ(db_.Changes(), 1);
  db_.Close(false);
  EXPECT_FALSE(db_.IsOpen());
  EXPECT_FALSE(db_.Execute("SELECT 1;"));
  EXPECT_EQ(db_.Changes(), 1);
  EXPECT_EQ(db_.LastError(), 0);
}

// Seven values of different kinds go into one column in one insert, then are read back with their
// typeof.
TEST_F(CsqlLiteTest, ColumnTypesAreReadAsTabled) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE t(v);"));
  QueryInfo insert("INSERT INTO t VALUES (?), (?), (?), (?), (?), (?), (?);",
                   SqlValue::FromInteger(-5));
  insert.parameters.push_back(SqlValue::FromReal(2.75));
  insert.parameters.push_back(SqlValue::FromUtf8Text("h\xC3\xA9llo"));
  insert.parameters.push_back(SqlValue(std::u16string(u"w\u00e9de")));
  const unsigned char bytes[] = {0, 1, 2, 0xff};
  insert.parameters.push_back(SqlValue(bytes, sizeof bytes));
  insert.parameters.push_back(SqlValue());
  insert.parameters.push_back(SqlValue::FromReal(-2.75));
  ASSERT_TRUE(db_.Execute(insert));

  auto rows = Rows(db_, "SELECT v, typeof(v) FROM t ORDER BY rowid;");
  ASSERT_EQ(rows.size(), 7u);
  const SqlValue& integer = (*rows[0])[0];
  EXPECT_EQ(integer.kind(), Kind::Integer);
  EXPECT_EQ(integer.Int64(), -5);
  // An Integer can also be read as a real: -5 gives -5.0.
  EXPECT_EQ(integer.real(), -5.0);

  const SqlValue& real = (*rows[1])[0];
  EXPECT_EQ(real.kind(), Kind::Real);
  EXPECT_EQ(real.real(), 2.75);
  // integer() truncates a Real: 2.75 gives 2.
  EXPECT_EQ(real.integer(), 2);
  EXPECT_EQ(real.Int64(), 0);              // the accessor reads only Integers
  EXPECT_EQ((*rows[6])[0].integer(), -2);  // truncated toward zero

  const SqlValue& utf8 = (*rows[2])[0];
  EXPECT_EQ((*rows[2])[1].Text(), "text");
  // UTF-8 text comes back as WideText. The typeof column, also text, is read through Text().
  EXPECT_EQ(utf8.kind(), Kind::WideText);
  EXPECT_EQ(utf8.Wide(), u"h\u00e9llo");

  EXPECT_EQ((*rows[3])[0].kind(), Kind::WideText);
  EXPECT_EQ((*rows[3])[0].Wide(), u"w\u00e9de");

  const SqlValue& blob = (*rows[4])[0];
  EXPECT_EQ(blob.kind(), Kind::Blob);
  ASSERT_EQ(blob.BlobSize(), 4u);
  EXPECT_EQ(blob.BlobData(), std::vector<std::uint8_t>(bytes, bytes + 4));

  EXPECT_EQ((*rows[5])[0].kind(), Kind::Null);
  EXPECT_EQ((*rows[5])[1].Text(), "null");
}

// A zero-length blob is built from a non-null pointer with size 0 and stays Blob kind. It binds as
// a blob of length 0 rather than NULL.
TEST_F(CsqlLiteTest, EmptyBlobsBindAsBlobsNotNull) {
  ASSERT_TRUE(db_.Execute("CREATE TABLE e(v);"));
  const unsigned char none[] = {0};
  QueryInfo insert("INSERT INTO e VALUES (?);", SqlValue(none, 0));
  ASSERT_EQ(insert.parameters[0].kind(), Kind::Blob);
  ASSERT_TRUE(db_.Execute(insert));

  // An empty blob read back from a row, copied and bound again stays a blob.
  auto read = Rows(db_, "SELECT v FROM e;");
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ((*read[0])[0].kind(), Kind::Blob);
  QueryInfo again("INSERT INTO e VALUES (?);", (*read[0])[0]);
  ASSERT_TRUE(db_.Execute(again));

  auto rows = Rows(db_, "SELECT typeof(v), length(v) FROM e ORDER BY rowid;");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ((*row)[0].Text(), "blob");
    EXPECT_EQ((*row)[1].Int64(), 0);
  }
}

// Only the first row's allocation fails. That row is dropped, Execute still succeeds, and the
// remaining two rows arrive in order.
TEST_F(CsqlLiteTest, ARowWithoutMemoryIsDroppedAndSteppingGoesOn) {
  ASSERT_TRUE(
      db_.Execute("INSERT INTO BackupFiles VALUES ('a', 0, 'x'), ('a', 1, 'y'), "
                  "('a', 2, 'z');"));
  QueryInfo query("SELECT originalPath FROM BackupFiles ORDER BY itemIndex;");
  {
    store_testing::ScopedAllocationFailure fail(sizeof(quarantine::SqlRow), 1);
    EXPECT_TRUE(db_.Execute(query));
    // Zero pending shows the armed failure was actually used.
    EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
  }
  ASSERT_EQ(query.rows.size(), 2u);
  EXPECT_EQ((*query.rows[0])[0].Text(), "y");
  EXPECT_EQ((*query.rows[1])[0].Text(), "z");
}

// Failing the blob buffer keeps the row, with an empty Blob in its place. The second row's blob is
// unaffected.
TEST_F(CsqlLiteTest, ABlobWithoutMemoryReadsAsAnEmptyBlob) {
  constexpr std::size_t kSize = 7777;  // an odd size that nothing else allocates
  ASSERT_TRUE(db_.Execute("CREATE TABLE b(v);"));
  const std::vector<std::uint8_t> bytes(kSize, 0x5a);
  QueryInfo insert("INSERT INTO b VALUES (?), (?);", SqlValue(bytes.data(), kSize));
  insert.parameters.push_back(SqlValue(bytes.data(), kSize));
  ASSERT_TRUE(db_.Execute(insert));

  QueryInfo query("SELECT v FROM b ORDER BY rowid;");
  {
    store_testing::ScopedAllocationFailure fail(kSize, 1);
    EXPECT_TRUE(db_.Execute(query));
    EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
  }
  ASSERT_EQ(query.rows.size(), 2u);
  EXPECT_EQ((*query.rows[0])[0].kind(), Kind::Blob);
  EXPECT_EQ((*query.rows[0])[0].BlobSize(), 0u);
  EXPECT_EQ((*query.rows[1])[0].BlobData(), bytes);
}

// Failing the room for the first row's seven values drops that row. The second row, 8 to 14, is
// kept whole.
TEST_F(CsqlLiteTest, ARowWhoseValuesFindNoMemoryIsDropped) {
  QueryInfo query("SELECT 1, 2, 3, 4, 5, 6, 7 UNION ALL SELECT 8, 9, 10, 11, 12, 13, 14;");
  {
    // The room for the seven values of the first row.
    store_testing::ScopedAllocationFailure fail(7 * sizeof(SqlValue), 1);
    EXPECT_TRUE(db_.Execute(query));
    EXPECT_EQ(store_testing::PendingAllocationFailures(), 0);
  }
  ASSERT_EQ(query.rows.size(), 1u);
  ASSERT_EQ(query.rows[0]->size(), 7u);
  EXPECT_EQ((*query.rows[0])[0].Int64(), 8);
}

// A query that hands back each row to be filled again gets every row with its
// own values only, in one buffer.
TEST_F(CsqlLiteTest, ASpareRowIsClearedBeforeItIsFilled) {
  ASSERT_TRUE(db_.Execute(
      "INSERT INTO BackupFiles VALUES ('a', 1, 'one'); INSERT INTO BackupFiles VALUES (NULL, "
      "2.5, X'00');"));
  // Rows given to AddRow are kept as the spare instead of going into rows. SpareRow hands the
  // spare back, with a stale value added, for the next row.
  class Recycling : public QueryInfo {
   public:
    using QueryInfo::QueryInfo;
    bool AddRow(std::unique_ptr<quarantine::SqlRow> row) override {
      std::string text;
      for (const SqlValue& value : *row)
        text += std::to_string(static_cast<int>(value.kind())) + ",";
      seen.push_back(text);
      buffers.push_back(row.get());
      spare = std::move(row);
      return true;
    }
    std::unique_ptr<quarantine::SqlRow> SpareRow() override {
      if (spare) spare->push_back(SqlValue::FromInteger(99));  // stale values must go
      return std::move(spare);
    }
    std::vector<std::string> seen;
    std::vector<const quarantine::SqlRow*> buffers;
    std::unique_ptr<quarantine::SqlRow> spare;
  };
  Recycling query("SELECT guid, itemIndex, originalPath FROM BackupFiles ORDER BY rowid;");
  ASSERT_TRUE(db_.Execute(query));
  EXPECT_TRUE(query.rows.empty());
  // WideText, Integer, WideText; then Null, Real, Blob.
  EXPECT_EQ(query.seen, (std::vector<std::string>{"5,0,5,", "3,4,2,"}));
  ASSERT_EQ(query.buffers.size(), 2u);
  // Both rows were filled into the same buffer.
  EXPECT_EQ(query.buffers[0], query.buffers[1]);
}

TEST_F(CsqlLiteTest, ColumnInfoIsReportedWhenWanted) {
  // Opting in to column info reports each column's name, index and declared type. A column with no
  // declared type gives an empty type.
  class Described : public QueryInfo {
   public:
    using QueryInfo::QueryInfo;
    bool WantsColumnInfo() const override { return true; }
    bool ColumnInfo(const std::string& name, int index, const std::string& type) override {
      seen.push_back(name + "/" + std::to_string(index) + "/" + type);
      return true;
    }
    std::vector<std::string> seen;
  };
  ASSERT_TRUE(db_.Execute("CREATE TABLE c(guid STRING, data BINARY, plain);"));
  Described query("SELECT guid, data, plain FROM c;");
  EXPECT_TRUE(db_.Execute(query));
  EXPECT_EQ(query.seen, (std::vector<std::string>{"guid/0/STRING", "data/1/BINARY", "plain/2/"}));
  // The base class ignores its arguments.
  QueryInfo plain("SELECT 1;");
  EXPECT_FALSE(plain.WantsColumnInfo());
  EXPECT_TRUE(plain.ColumnInfo("x", 0, "y"));
}

// A read-only open of a missing file fails and leaves nothing on disk, and Execute then fails.
TEST(CsqlLiteOpenTest, ReadOnlyOpenOfAMissingFileCreatesNothing) {
  TempDir dir;
  const std::string path = dir.Child("missing.db");
  Csql_lite db;
  EXPECT_FALSE(db.Open(path, true));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.db"));
  EXPECT_FALSE(db.Execute("SELECT 1;"));

  // A writable open creates the file, still empty before any statement writes to it.
  EXPECT_TRUE(db.Open(path, false));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "missing.db"));
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "missing.db"), 0u);
  db.Close(false);

  // Read-only on an existing database reads but does not write.
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(db.Execute("CREATE TABLE t(v); INSERT INTO t VALUES (1);"));
  db.Close(false);
  // A read-only connection to an existing database can read but not insert.
  ASSERT_TRUE(db.Open(path, true));
  EXPECT_TRUE(db.Execute("SELECT v FROM t;"));
  EXPECT_FALSE(db.Execute("INSERT INTO t VALUES (2);"));
}

// Opening fails when the file's folder does not exist.
TEST(CsqlLiteOpenTest, OpenFailsInAMissingFolder) {
  TempDir dir;
  Csql_lite db;
  EXPECT_FALSE(db.Open(dir.Child("no") + "/x.db"));
  EXPECT_FALSE(db.IsOpen());
}

// A second Open drops the first connection. The table from a.db is not in b.db, so the prepare
// fails with SQLITE_ERROR.
TEST(CsqlLiteOpenTest, ReopeningReplacesTheConnection) {
  TempDir dir;
  Csql_lite db;
  ASSERT_TRUE(db.Open(dir.Child("a.db")));
  ASSERT_TRUE(db.Execute("CREATE TABLE a(v);"));
  ASSERT_TRUE(db.Open(dir.Child("b.db")));
  EXPECT_FALSE(db.Execute("SELECT v FROM a;"));
  EXPECT_EQ(db.LastError(), SQLITE_ERROR);
}

}  // namespace
