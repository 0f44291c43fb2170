// The restore on a quarantine store made entirely by independent tools: the index by python3's
// sqlite3 module, the archived backup by Info-ZIP's zip, the legacy backup by gsf from streams
// this test scrambles itself. The rows are read through the store's own SQL layer with the
// index's file query, as the item restore reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "platform/locations.h"
#include "quarantine/backup/legacy_backup.h"
#include "quarantine/backup/restore_files.h"
#include "quarantine/store/csql_lite.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/query_info.h"
#include "sample_store/index/restore_case_items.h"
#include "sample_store/index/sample_store_writer.h"
#include "support/host_tools.h"
#include "support/independent_store.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using quarantine::FileRows;
using quarantine::SqlValue;
using testing_support::IndexedItem;
using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::StoredFile;
using testing_support::TempDir;
using testing_support::Utf8Path;

namespace fs = std::filesystem;

// The archived item's zip is named after the first guid and sits under the store's quarantine
// folder. The legacy item's .bup is named after the second guid and sits in the store folder
// itself, as WriteZip and WriteBup below build them.
constexpr char kArchivedGuid[] = "6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f20001";
constexpr char kLegacyGuid[] = "6f1c2a91-0b3d-4e5f-8a7b-c9d0e1f20002";

// The item's rows through the store's SQL layer and the index's file query.
FileRows ReadItemRows(const std::string& indexPath, const std::string& guid) {
  // Opens the index on a connection of its own, runs the file query bound to the guid, and closes
  // again before handing the rows back. Failures only EXPECT, so a failed open or query still
  // returns whatever rows were read, and the callers' size checks then stop the test.
  quarantine::Csql_lite db;
  EXPECT_TRUE(db.Open(indexPath));
  quarantine::QueryInfo query(quarantine::kSelectFiles, SqlValue::FromText(guid));
  EXPECT_TRUE(db.Execute(query)) << db.LastErrorMessage();
  db.Close(false);
  return std::move(query.rows);
}

// Collects the names of the folder's direct entries as the raw bytes of their u8string, so they
// compare equal to the restoredAs texts. The result is a set, so the order the directory yields
// them does not matter.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  return names;
}

// Builds both backups with outside tools in the fixture's store folder, indexes them and reads the
// rows back. WriteZip and WriteBup must run first, since WriteIndex records the paths they return.
class RestoreFromIndexTest : public testing_support::IndependentStoreTest {
 protected:
  std::string WriteZip(const std::vector<StoredFile>& files) {
    const std::string zip =
        (store() / "quarantine" / (std::string(kArchivedGuid) + ".zip")).string();
    EXPECT_TRUE(testing_support::WriteZip(dir_.path(), zip, files));
    return zip;
  }

  std::string WriteBup(const std::vector<StoredFile>& files) {
    const std::string bup = (store() / (std::string(kLegacyGuid) + ".bup")).string();
    EXPECT_TRUE(testing_support::WriteBup(dir_.path(), bup, files));
    return bup;
  }

  // The BackupFiles rows of both items; the first archived file has no FileAttribute.
  void WriteIndex(std::vector<StoredFile> archived, const std::string& zip,
                  const std::vector<StoredFile>& legacy, const std::string& bup) {
    // The list is taken by value, so only the indexed copy loses its attribute. The empty check
    // keeps front() off the empty list that the empty-stream test passes.
    if (!archived.empty()) archived.front().attributeIsNull = true;
    // The archived item is written with 1 and the legacy item with 2 in the same position, each
    // with its backup path and its files.
    const std::vector<IndexedItem> items = {{kArchivedGuid, 1, zip, std::move(archived)},
                                            {kLegacyGuid, 2, bup, legacy}};
    ASSERT_TRUE(testing_support::WriteIndex(dir_.path(), IndexPath(), items,
                                            testing_support::IndexTables::kFilesOnly));
  }

  FileRows ReadRows(const char* guid) { return ReadItemRows(IndexPath(), guid); }
  std::set<std::string> Restored() const { return Listing(dest()); }
};

// Keeps the last restored path reported for each row index. A repeated index overwrites the
// earlier one, so the map's size counts distinct rows.
class CountingListener final : public quarantine::RestoredFileListener {
 public:
  void FileRestored(const FileRows&, std::size_t rowIndex, const std::string& path) override {
    paths[rowIndex] = path;
  }
  std::map<std::size_t, std::string> paths;
};

TEST_F(RestoreFromIndexTest, EveryRestorableFileComesBackByteForByte) {
  const std::vector<StoredFile> archived = {
      {"C:\\Users\\J\xC3\xBCrgen\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82."
       "txt",
       "Users/J\xC3\xBCrgen/\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82.txt",
       MixedBytes(5000, 2), "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82.txt"},
      {"C:\\Users\\Public\\Report.doc", "USERS/PUBLIC/REPORT.DOC", "report bytes\r\n",
       "Report.doc"},
      {"C:\\Data\\\xC3\xA4rger.txt", "Data/\xC3\x84RGER.TXT", MixedBytes(777, 3),
       "\xC3\xA4rger.txt"},
      {"C:\\Data\\empty.dat", "Data/empty.dat", "", "empty.dat"},
      {"\\\\srv\\share\\docs\\big.bin", "docs/big.bin", MixedBytes(200001, 4), "big.bin"},
  };
  // The legacy files have no second path. The added file carries a trailing true and an empty
  // restoredAs, so it is expected nowhere on disk.
  const std::vector<StoredFile> legacy = {
      {"C:\\Daten\\Stra\xC3\x9F"
       "e.bin",
       "", MixedBytes(8192, 5),
       "Stra\xC3\x9F"
       "e.bin"},
      {"C:\\x\\one.txt", "", "1", "one.txt"},
      {"C:\\x\\added.exe", "", "added by the detection", "", true},
      {"C:\\x\\pages.bin", "", MixedBytes(3 * 4096, 6), "pages.bin"},
  };
  const std::string zip = WriteZip(archived);
  const std::string bup = WriteBup(legacy);
  WriteIndex(archived, zip, legacy, bup);

  const FileRows archivedRows = ReadRows(kArchivedGuid);
  const FileRows legacyRows = ReadRows(kLegacyGuid);
  ASSERT_EQ(archivedRows.size(), archived.size());
  ASSERT_EQ(legacyRows.size(), legacy.size());

  CountingListener listener;
  std::uint32_t count = 0;
  const std::string folder = dest().string();
  // count is not reset between calls: the archived restore brings it to 5, and the legacy restore
  // adds its 3 restorable files for the 8 checked below. Both calls return 0 even though the added
  // file fails.
  EXPECT_EQ(quarantine::RestoreFiles(&listener, archivedRows, folder, count), 0u);
  EXPECT_EQ(count, archived.size());
  EXPECT_EQ(quarantine::RestoreFiles(nullptr, legacyRows, folder, count), 0u);

  std::set<std::string> expected;
  for (const auto* files : {&archived, &legacy}) {
    for (const StoredFile& file : *files) {
      SCOPED_TRACE(file.originalPath);
      if (file.restoredAs.empty()) continue;
      expected.insert(file.restoredAs);
      // Report.doc is stored in the zip as USERS/PUBLIC/REPORT.DOC, yet it is expected on disk
      // under the name its original path gives. Utf8Path maps each stored name to its on-disk
      // path.
      const std::string restored = ReadFileBytes(dest() / Utf8Path(file.restoredAs));
      EXPECT_EQ(restored.size(), file.bytes.size());
      // Compared with EXPECT_TRUE so that a mismatch does not print up to 200001 bytes; the size
      // check above gives the readable difference.
      EXPECT_TRUE(restored == file.bytes);
    }
  }
  // The listing must equal the expected names exactly: nothing is written for the added file, and
  // no stray file is left.
  EXPECT_EQ(Restored(), expected);
  EXPECT_EQ(count, expected.size());
  // Only the archived restore had a listener, so it heard 5 rows. Each is heard at its row index
  // with the folder joined to the file's name, which also shows the rows come back in the order
  // they were indexed.
  ASSERT_EQ(listener.paths.size(), archived.size());
  for (std::size_t i = 0; i < archived.size(); ++i) {
    EXPECT_EQ(listener.paths[i], platform::JoinHostPath(folder, archived[i].restoredAs));
  }
  // The added file has nothing to restore.
  const std::vector<std::string> log = LoggedMessages();
  // The failure is found by its exact logged text, which ends with the joined path followed by a
  // colon and a space.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Failed to (retVal 13) restore file to : " +
                          platform::JoinHostPath(folder, "added.exe") + ": "),
            log.end());
}

// With no archived files, WriteIndex gets an empty zip path. count climbs from 0 to 2, and the
// empty stream still yields a file, which reads back as empty text.
TEST_F(RestoreFromIndexTest, EmptyLegacyStreamRestoresAnEmptyFile) {
  const std::vector<StoredFile> legacy = {{"C:\\x\\empty.bin", "", "", "empty.bin"},
                                          {"C:\\x\\full.bin", "", "full", "full.bin"}};
  const std::vector<StoredFile> none;
  const std::string bup = WriteBup(legacy);
  WriteIndex(none, "", legacy, bup);
  std::uint32_t count = 0;
  const FileRows rows = ReadRows(kLegacyGuid);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(quarantine::RestoreFiles(nullptr, rows, dest().string(), count), 0u);
  EXPECT_EQ(Restored(), (std::set<std::string>{"empty.bin", "full.bin"}));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ReadFileBytes(dest() / "empty.bin"), "");
}

// Every file of the builder's restore cases comes back under the name it declares, with its
// bytes, and nothing else appears (both targets: no outside tool is needed).
class SampleRestoreCasesTest : public testing_support::LogFixture {};

// Each item restores into its own folder named after its guid. The return value is not checked,
// only the files and the count. The final listing shows that nothing was written outside those
// folders and that the plan held two distinct guids.
TEST_F(SampleRestoreCasesTest, ComeBackAsTheyDeclare) {
  TempDir dir;
  const std::string store = dir.Child("store");
  const std::vector<sample_store::SampleItem> items = sample_store::PlanRestoreCaseItems(store, 0);
  std::string error;
  ASSERT_TRUE(
      sample_store::WriteSampleStore(store, sample_store::IndexLayout::kCurrent, items, &error))
      << error;
  const std::string indexPath = platform::JoinHostPath(store, "Quarantine.db");
  for (const sample_store::SampleItem& item : items) {
    SCOPED_TRACE(item.item.detectionName);
    const fs::path dest = dir.path() / item.item.guid;
    fs::create_directory(dest);
    const FileRows rows = ReadItemRows(indexPath, item.item.guid);
    ASSERT_EQ(rows.size(), item.files.size());
    std::uint32_t count = 0;
    quarantine::RestoreFiles(nullptr, rows, dest.string(), count);

    std::set<std::string> expected;
    for (const sample_store::SampleFile& file : item.files) {
      if (file.restoredAs.empty()) continue;
      SCOPED_TRACE(file.row.originalPath);
      expected.insert(file.restoredAs);
      EXPECT_TRUE(ReadFileBytes(dest / Utf8Path(file.restoredAs)) == file.content);
    }
    EXPECT_EQ(Listing(dest), expected);
    EXPECT_EQ(count, expected.size());
  }
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"store", items[0].item.guid, items[1].item.guid}));
}

}  // namespace
