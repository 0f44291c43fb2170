// The listing reads each table once for all items; every record and status it
// gives must be exactly what the per-item statements give, item by item. Both
// run here over stores made to be awkward, and their results are compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/store_lock.h"
#include "item_text.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/item_queries.h"
#include "sample_store/index/sample_index.h"
#include "sample_store/index/sample_items.h"
#include "store_test_util.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using quarantine::QuarItemList;
using sample_store::IndexLayout;
using sample_store::SampleIndex;
using store_testing::ListText;
using testing_support::TempDir;

// The listing as the per-item statements give it: each BackupItems row, in
// order, read by its own statements until one fails.
int PerItemListing(QuarantineBackup* store, std::unique_ptr<QuarItemList>* list) {
  // The list is cleared first. On any failure *list stays null, because the built list is moved
  // into it only after every row passed.
  list->reset();
  quarantine::QueryInfo rows(quarantine::kSelectItems);
  store->connection()->Execute(rows);
  auto made = std::make_unique<QuarItemList>();
  int status = quarantine::kStoreOk;
  for (const auto& row : rows.rows) {
    // Reads files, then registry, then custom streams, then version. The first non-zero status
    // skips the rest, so this order decides which error an item reports. The cases with status 10
    // and 11 rely on it.
    auto item = quarantine::ItemFromRow(*row);
    status = quarantine::ReadItemFiles(store, item.get(), &item->backupPath);
    if (status == 0) {
      status = quarantine::PopulateRegistryEntriesForGUID(store, item.get(), &item->backupPath);
    }
    if (status == 0) status = quarantine::ReadItemCustomStreams(store, item.get());
    if (status == 0) {
      status =
          quarantine::ReadItemVersion(store, quarantine::FormatItemId(item->id), &item->version);
    }
    // The item is kept before the status check, but on failure the whole partial list is discarded
    // with made.
    made->items.push_back(std::move(item));
    // The first failing item ends the listing, and later items are never read. With no BackupItems
    // rows the loop does not run and the status stays kStoreOk.
    if (status != 0) return status;
  }
  *list = std::move(made);
  return status;
}

// What one listing gave: its status, its records as text, its log lines.
struct Listing {
  // -1 marks a listing that never ran, as when Compare returns early, so it is not taken for
  // status 0.
  int status = -1;
  std::vector<std::string> items;
  std::vector<std::string> logLines;
};

// A text literal for SQL.
std::string Quote(const std::string& text) {
  // Only single quotes are doubled; backslashes pass through as they are. For example a'b becomes
  // 'a''b'.
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

class ListingDifferentialTest : public testing_support::LogFixture {
 protected:
  // The invalid-root-key lines of the log since the last call.
  std::vector<std::string> TakeLogLines() {
    // Searches only past seen_, so each call returns the lines logged since the previous call.
    const std::string bytes = LogBytes();
    std::vector<std::string> lines;
    const std::string marker = "PopulateRegistryEntriesForGUID : Invalid HKEY in ";
    for (std::size_t at = bytes.find(marker, seen_); at != std::string::npos;
         at = bytes.find(marker, at + 1)) {
      // Each line ends before its CRLF. If none follows, the length npos - at makes substr take
      // the rest of the log.
      lines.push_back(bytes.substr(at, bytes.find("\r\n", at) - at));
    }
    seen_ = bytes.size();
    return lines;
  }

  Listing Run(QuarantineBackup* store, bool perItem) {
    Listing result;
    std::unique_ptr<QuarItemList> list;
    // The store lock is held for the whole listing and released when Run returns. Compare takes it
    // again to close the store.
    base::StoreLockGuard guard(base::StoreLock());
    result.status =
        perItem ? PerItemListing(store, &list) : quarantine::ListQuarItems(store, &list);
    if (list) result.items = ListText(*list);
    // A listing must hand back a list exactly when its status is 0, for both the fast and the
    // per-item paths.
    EXPECT_EQ(result.status == 0, list != nullptr);
    result.logLines = TakeLogLines();
    return result;
  }

  // Builds a store of `layout` with `fill`, opens it, and compares the two
  // listings. Returns the listing for further checks.
  Listing Compare(IndexLayout layout, const std::vector<std::string>& statements,
                  const std::string& what) {
    TempDir dir;
    const std::string folder = dir.Child("Q");
    {
      auto index = SampleIndex::Create(folder, layout);
      EXPECT_TRUE(index);
      if (!index) return {};
      // All fixture rows go in one transaction. Each statement is still checked alone, so a bad
      // fixture reports its SQL and the error.
      EXPECT_TRUE(index->Execute("BEGIN;"));
      for (const std::string& sql : statements) {
        EXPECT_TRUE(index->Execute(sql)) << what << ": " << sql << ": " << index->lastError();
      }
      EXPECT_TRUE(index->Execute("COMMIT;"));
    }
    QuarantineBackup* store = nullptr;
    EXPECT_EQ(quarantine::OpenQuarantineBackup(&store, folder), quarantine::kOpenOk) << what;
    if (store == nullptr) return {};
    // Drops whatever opening the store logged, so only lines written during each listing are
    // compared.
    TakeLogLines();
    // Both listings run on the same open store, fast one first. Their statuses, record texts and
    // log lines must all match.
    const Listing fast = Run(store, false);
    const Listing reference = Run(store, true);
    EXPECT_EQ(fast.status, reference.status) << what;
    EXPECT_EQ(fast.items, reference.items) << what;
    EXPECT_EQ(fast.logLines, reference.logLines) << what;
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::CloseQuarantineBackup(store);
    // The per-item result is returned, so callers check their expected status against the
    // reference path.
    return reference;
  }

 private:
  std::size_t seen_ = 0;
};

const std::string kG0 = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f2a3b4";
const std::string kG1 = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
const std::string kG2 = "ffffffff-ffff-ffff-ffff-ffffffffffff";
const std::string kZero = "00000000-0000-0000-0000-000000000000";

// The guid is raw SQL so callers can store integers, NULL or blobs. The name varies so duplicate
// rows can be told apart. The other columns are fixed.
std::string Item(const std::string& guidSql, const std::string& name = "'Detected'") {
  return "INSERT INTO BackupItems VALUES (" + guidSql + ", '2021-03-04 05:06:07', 1, " + name +
         ", 0, 2, 0, X'0102');";
}
// guid, itemIndex and backupFilename are raw SQL, and the path is quoted. The other columns are
// fixed, ending with FileAttribute 32.
std::string File(const std::string& guidSql, const std::string& itemIndexSql,
                 const std::string& path, const std::string& backupSql = "'C:\\Q\\a.bup'") {
  return "INSERT INTO BackupFiles VALUES (" + guidSql + ", " + itemIndexSql + ", 2, " +
         Quote(path) + ", " + backupSql + ", 10, 1, 2, 3, 'actor.exe', 0, 32);";
}
// Root, key and value are quoted. is64Sql is raw so cases can store 0, 1, a large integer or text.
std::string Registry(const std::string& guidSql, const std::string& root, const std::string& key,
                     const std::string& value, const std::string& is64Sql = "1") {
  return "INSERT INTO BackupRegistry VALUES (" + guidSql + ", " + Quote(root) + ", " + Quote(key) +
         ", " + Quote(value) + ", 1, " + is64Sql + ", 0, 'v');";
}
std::string Stream(const std::string& guidSql, const std::string& name) {
  return "INSERT INTO BackupCustomStream VALUES (" + guidSql + ", X'00', " + Quote(name) + ");";
}
// guid, itemid and scanner are raw SQL. minor differs per row so several rows for one guid stay
// distinguishable.
std::string Version(const std::string& guidSql, const std::string& itemidSql,
                    const std::string& scannerSql, int minor) {
  return "INSERT INTO BackupVersions VALUES (" + guidSql + ", " + itemidSql + ", " + scannerSql +
         ", 1, " + std::to_string(minor) + ", 4294967301, 'add');";
}
// One plain version row per guid, with itemid 1 and scanner 0, so those items get a version to
// read.
std::string Versions(const std::vector<std::string>& guids) {
  std::string sql;
  for (const auto& guid : guids) sql += Version(Quote(guid), "1", "0", 0);
  return sql;
}

struct Case {
  const char* name;
  std::vector<std::string> statements;
  int status;  // what the per-item statements give
};

// Each store mixes rows that a per-GUID statement and a one-pass reader could match differently:
// case, type, duplicates and orphans. In "item without version after a good one", kG0 lists and
// kG1 then fails its version read with 11. Putting a bad keyRoot first gives 10, and reversing the
// two items gives 11, so whichever item fails first sets the status.
TEST_F(ListingDifferentialTest, AwkwardStoresListAsTheirItemStatementsSay) {
  const std::string upper = "6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2A3B4";
  const Case cases[] = {
      {"duplicate item rows",
       {Item(Quote(kG0)), Item(Quote(kG0), "'Second'"), File(Quote(kG0), "0", "C:\\a.exe"),
        Registry(Quote(kG0), "HKLM", "Software\\A", ""), Stream(Quote(kG0), "S"), Versions({kG0})},
       0},
      {"upper-case guids",
       {Item(Quote(upper)), File(Quote(upper), "0", "C:\\upper.exe"),
        File(Quote(kG0), "0", "C:\\lower.exe"), Registry(Quote(upper), "HKLM", "Upper", "v"),
        Stream(Quote(upper), "Upper"), Stream(Quote(kG0), "Lower"),
        Version(Quote(upper), "9", "0", 9), Versions({kG0})},
       0},
      {"orphan rows",
       {Item(Quote(kG0)), File(Quote(kG1), "0", "C:\\orphan.exe"),
        Registry(Quote(kG1), "BAD", "Orphan", ""), Stream(Quote(kG2), "Orphan"),
        Versions({kG0, kG1, kG2})},
       0},
      {"integer, null and blob guids",
       {Item("7"), Item("NULL"), Item("X'" + std::string("00") + "'"), Item(Quote(kG0)),
        File("7", "0", "C:\\int.exe"), File("NULL", "0", "C:\\null.exe"),
        File("CAST(" + Quote(kG0) + " AS BLOB)", "0", "C:\\blob.exe"),
        File(Quote(kZero), "0", "C:\\zero.exe"), File(Quote(kG0), "1", "C:\\text.exe"),
        Stream("CAST(" + Quote(kG0) + " AS BLOB)", "Blob"), Stream("123", "Number"),
        Stream(Quote(kZero), "Zero"), Versions({kG0, kZero})},
       0},
      {"equal and mixed-type itemIndex values",
       {Item(Quote(kG0)), File(Quote(kG0), "2", "C:\\two-a.exe"),
        File(Quote(kG0), "'1'", "C:\\text-one.exe"), File(Quote(kG0), "NULL", "C:\\null.exe"),
        File(Quote(kG0), "2", "C:\\two-b.exe"), File(Quote(kG0), "1.5", "C:\\real.exe"),
        File(Quote(kG0), "X'01'", "C:\\blob.exe"), File(Quote(kG0), "-4", "C:\\negative.exe"),
        File(Quote(kG0), "2.0", "C:\\two-real.exe"), Versions({kG0})},
       0},
      {"several version rows",
       {Item(Quote(kG0)), Version(Quote(kG0), "5", "0", 1), Version(Quote(kG0), "2", "'x'", 2),
        Version(Quote(kG0), "2", "3", 3), Version(Quote(kG0), "NULL", "0", 4),
        Version(Quote(kG0), "2", "3", 5)},
       0},
      {"item without version after a good one",
       {Item(Quote(kG0)), Item(Quote(kG1)), Versions({kG0})},
       11},
      {"bad keyRoot before a missing version",
       {Item(Quote(kG0)), Item(Quote(kG1)), Registry(Quote(kG0), "hklm", "Ok", "a"),
        Registry(Quote(kG0), "HKEY_LOCAL_MACHINE", "Bad", ""), Versions({kG1})},
       10},
      {"missing version before a bad keyRoot",
       {Item(Quote(kG1)), Item(Quote(kG0)), Registry(Quote(kG0), "HKEY_CURRENT_USER", "Bad", ""),
        Versions({kG0})},
       11},
      {"registry views and names",
       {Item(Quote(kG0)), Registry(Quote(kG0), "HKCU", "Key32", "", "0"),
        Registry(Quote(kG0), "hkcr", "Value32", "v", "0"),
        Registry(Quote(kG0), "HkU", "Key64", "", "4294967296"),
        Registry(Quote(kG0), "HKCC", "Value64", "v", "'1'"), Versions({kG0})},
       0},
      {"no file rows and an unusable backupFilename",
       {Item(Quote(kG0)), Item(Quote(kG1)), File(Quote(kG1), "0", "C:\\a.exe", "''"),
        File(Quote(kG1), "1", "C:\\b.exe", "'C:\\Q\\b.bup'"), Versions({kG0, kG1})},
       0},
      {"no item at all", {File(Quote(kG0), "0", "C:\\a.exe"), Versions({kG0})}, 0},
  };
  // Compare has already required both paths to agree. This then checks the shared status against
  // the expected one.
  for (const Case& c : cases) {
    const Listing listing = Compare(IndexLayout::kCurrent, c.statements, c.name);
    EXPECT_EQ(listing.status, c.status) << c.name;
  }
}

// The same rows are listed under four different index sets. Text values that differ only in case,
// and mixed types in itemIndex, keyName, name and itemid, make DESC or NOCASE indexes reorder
// rows. The fast listing must still match the per-item one.
TEST_F(ListingDifferentialTest, IndexesOtherThanTheHostsGiveTheirOwnOrder) {
  const std::vector<std::string> rows = {
      Item(Quote(kG0)),
      Item(Quote(kG1)),
      File(Quote(kG0), "2", "C:\\two.exe"),
      File(Quote(kG0), "'B'", "C:\\upper-b.exe"),
      File(Quote(kG0), "'a'", "C:\\lower-a.exe"),
      File(Quote(kG0), "1", "C:\\one.exe"),
      Registry(Quote(kG0), "HKLM", "zeta", ""),
      Registry(Quote(kG0), "HKLM", "Alpha", ""),
      Stream(Quote(kG0), "b"),
      Stream(Quote(kG0), "A"),
      Stream(Quote(kG1), "c"),
      Version(Quote(kG0), "'b'", "0", 1),
      Version(Quote(kG0), "'A'", "0", 2),
      Versions({kG1}),
  };
  struct Indexes {
    const char* name;
    std::vector<std::string> statements;
  };
  const Indexes variants[] = {
      {"the host's indexes", {}},
      {"no index at all",
       {"DROP INDEX BackupFiles_idx;", "DROP INDEX BackupRegistry_idx;",
        "DROP INDEX BackupVersions_idx;"}},
      {"descending and case-blind index columns",
       {"DROP INDEX BackupFiles_idx;", "DROP INDEX BackupVersions_idx;",
        "CREATE INDEX files_desc ON BackupFiles (guid, itemIndex DESC);",
        "CREATE INDEX versions_nocase ON BackupVersions (guid, itemid COLLATE NOCASE, scanner);",
        "CREATE INDEX streams_guid ON BackupCustomStream (guid);"}},
      {"indexes on expressions and covering ones",
       {"DROP INDEX BackupRegistry_idx;",
        "CREATE INDEX registry_expr ON BackupRegistry (guid, lower(keyName));",
        "CREATE INDEX streams_covering ON BackupCustomStream (guid, name COLLATE NOCASE);"}},
  };
  for (const Indexes& variant : variants) {
    // The index statements run after the rows are inserted, so indexes are dropped or built over
    // filled tables.
    std::vector<std::string> statements = rows;
    statements.insert(statements.end(), variant.statements.begin(), variant.statements.end());
    EXPECT_EQ(Compare(IndexLayout::kCurrent, statements, variant.name).status, 0) << variant.name;
  }
}

// Inserts name only columns present in every file layout. Each item's file with itemIndex 1 is
// inserted before the one with 0, so insertion order and itemIndex order differ.
TEST_F(ListingDifferentialTest, OlderLayoutsListAsTheirItemStatementsSay) {
  for (const IndexLayout layout : sample_store::kAllIndexLayouts) {
    TempDir dir;
    // Only the five planned GUIDs are used. Each becomes one item with two files, one registry
    // row, one stream and one version.
    const auto items = sample_store::PlanSampleItems(dir.Child("Q"), 5);
    std::vector<std::string> statements;
    for (const auto& sample : items) {
      const std::string guid = Quote(sample.item.guid);
      statements.push_back("INSERT INTO BackupItems (guid, creationTime, detectType) VALUES (" +
                           guid + ", '2021-03-04 05:06:07', 3);");
      statements.push_back(
          "INSERT INTO BackupFiles (guid, itemIndex, bupOrSql, originalPath, "
          "backupFilename) VALUES (" +
          guid + ", 1, 1, 'C:\\b.exe', 'C:\\Q\\x.zip');");
      statements.push_back(
          "INSERT INTO BackupFiles (guid, itemIndex, bupOrSql, originalPath, "
          "backupFilename) VALUES (" +
          guid + ", 0, 1, 'C:\\a.exe', 'C:\\Q\\x.zip');");
      statements.push_back(Registry(guid, "HKLM", "K", "v"));
      statements.push_back(Stream(guid, "S"));
      statements.push_back(Version(guid, "1", "0", 1));
    }
    const Listing listing =
        Compare(layout, statements, std::string(sample_store::IndexLayoutName(layout)));
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.items.size(), 5u);
  }
}

// A small random store over a few identifiers and their awkward spellings.
std::vector<std::string> RandomStore(std::uint32_t seed, bool wellFormed) {
  // The seed is mixed into a 32-bit state that wraps on overflow. next() advances it and takes
  // bits above the lowest eight modulo n, so each seed always yields the same store.
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  const std::vector<std::string> guids = {kG0, kG1, kG2, kZero};
  const std::vector<std::string> spellings = {Quote(kG0),
                                              Quote(kG1),
                                              Quote(kG2),
                                              Quote(kZero),
                                              Quote("6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2A3B4"),
                                              "NULL",
                                              "7",
                                              "CAST(" + Quote(kG1) + " AS BLOB)",
                                              Quote(kG2 + " "),
                                              Quote("{" + kG0 + "}"),
                                              Quote(kG0) + " || char(0)"};
  const std::vector<std::string> itemIndexes = {"0",   "1",   "1",     "2",  "NULL",      "2.5",
                                                "'1'", "'a'", "X'00'", "-3", "4294967297"};
  const std::vector<std::string> roots = {"HKLM", "hkcu", "HKCR", "HKU", "HKCC", "HKEY_USERS"};
  // One draw in three takes from the awkward spellings, which include the plain ones; otherwise a
  // plain GUID is used.
  auto spelling = [&]() {
    return next(3) == 0 ? spellings[next(static_cast<std::uint32_t>(spellings.size()))]
                        : Quote(guids[next(static_cast<std::uint32_t>(guids.size()))]);
  };
  std::vector<std::string> statements;
  // Stores hold 1 to 6 items.
  const std::uint32_t itemCount = 1 + next(6);
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    // Well-formed stores use only plain GUIDs for items. Each item gets its own name so duplicate
    // GUIDs stay distinguishable.
    statements.push_back(
        Item(wellFormed ? Quote(guids[next(4)]) : spelling(), "'Name" + std::to_string(i) + "'"));
  }
  for (int i = 0, n = static_cast<int>(next(25)); i < n; ++i) {
    // One file in four gets an empty backupFilename.
    statements.push_back(File(spelling(), itemIndexes[next(11)], "C:\\f" + std::to_string(i),
                              next(4) == 0 ? "''" : Quote("C:\\b" + std::to_string(i))));
  }
  for (int i = 0, n = static_cast<int>(next(12)); i < n; ++i) {
    // Well-formed stores draw only from the first five roots. The others may also draw HKEY_USERS.
    const std::string root = wellFormed ? roots[next(5)] : roots[next(6)];
    statements.push_back(Registry(spelling(), root, "K" + std::to_string(i),
                                  next(2) ? "v" + std::to_string(i) : "", next(2) ? "0" : "1"));
  }
  for (int i = 0, n = static_cast<int>(next(10)); i < n; ++i) {
    statements.push_back(Stream(spelling(), "S" + std::to_string(i)));
  }
  // In well-formed stores every plain GUID gets a version row, so no item fails for lack of one.
  // Other stores may have items without one.
  if (wellFormed) statements.push_back(Versions(guids));
  for (int i = 0, n = static_cast<int>(next(8)); i < n; ++i) {
    // Extra version rows add awkward itemid and scanner values to either kind of store.
    statements.push_back(Version(spelling(), itemIndexes[next(11)], itemIndexes[next(11)], i));
  }
  return statements;
}

TEST_F(ListingDifferentialTest, RandomStoresListAsTheirItemStatementsSay) {
  int complete = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    // Even seeds are well-formed and odd ones are not, fifteen of each.
    const bool wellFormed = seed % 2 == 0;
    const Listing listing = Compare(IndexLayout::kCurrent, RandomStore(seed, wellFormed),
                                    "seed " + std::to_string(seed));
    // Counts seeds whose listing succeeded with items, so the comparison covered record texts and
    // not only statuses.
    if (listing.status == 0 && !listing.items.empty()) ++complete;
  }
  // Enough of them list in full for the records, not only the statuses, to be
  // compared.
  EXPECT_GE(complete, 10);
}

}  // namespace
