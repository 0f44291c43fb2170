// The restore of an item's files from real encrypted zips and real compound files into a real
// folder, checked byte for byte and against the log.
#include "quarantine/backup/restore_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "quarantine/backup/legacy_backup.h"
#include "quarantine/backup/restore_destination.h"
#include "quarantine/backup/restore_test_fixture.h"
#include "support/test_bytes.h"

namespace quarantine {
namespace {

using restore_testing::DestinationLines;
using restore_testing::Exit;
using restore_testing::Failed;
using restore_testing::FileRowFields;
using restore_testing::JoinDestinationLines;
using restore_testing::kArchived;
using restore_testing::kEnter;
using restore_testing::kLegacy;
using restore_testing::kNoLinks;
using restore_testing::Listing;
using restore_testing::MakeFileRows;
using restore_testing::Restored;
using restore_testing::RestoreFilesTest;
using testing_support::MixedBytes;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

TEST_F(RestoreFilesTest, NoRowsLogsEnterAndExit) {
  EXPECT_EQ(Restore({}), 0u);
  EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{kEnter, Exit(0)}));
  EXPECT_EQ(count_, 0u);
  EXPECT_TRUE(listener_.calls.empty());
}

TEST_F(RestoreFilesTest, ArchivedItemComesBackByteForByte) {
  const std::string nonAscii = "C:\\Users\\J\xC3\xBCrgen\\\xD0\x94\xD0\xBE\xD0\xBA.txt";
  const std::string otherCase = "C:\\Users\\Public\\Report.doc";
  const std::string otherUnicodeCase = "C:\\Data\\\xC3\xA4rger.txt";  // ärger.txt
  const std::vector<std::pair<std::string, std::string>> files = {
      {nonAscii, MixedBytes(5000, 2)},
      {otherCase, "report"},
      {otherUnicodeCase, MixedBytes(100, 3)},
      {"C:\\Data\\empty.dat", ""},
      {"\\\\srv\\share\\docs\\big.bin", MixedBytes(200000)},
  };
  const std::string zip = Zip(files, {{otherCase, "USERS/PUBLIC/REPORT.DOC"},
                                      {otherUnicodeCase, "data/\xC3\x84RGER.TXT"}});  // ÄRGER
  std::vector<FileRowFields> fileRows;
  for (std::size_t i = 0; i < files.size(); ++i) {
    fileRows.push_back({files[i].first, zip, kArchived, static_cast<std::int64_t>(i)});
  }
  const FileRows rows = MakeFileRows(fileRows);

  EXPECT_EQ(Restore(rows), 0u);

  const std::vector<std::string> names = {"\xD0\x94\xD0\xBE\xD0\xBA.txt", "Report.doc",
                                          "\xC3\xA4rger.txt", "empty.dat", "big.bin"};
  std::vector<std::string> expectedLog = {kEnter};
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string restored = Bytes(names[i]);
    EXPECT_EQ(restored.size(), files[i].second.size());
    EXPECT_TRUE(restored == files[i].second);
    ASSERT_LT(i, listener_.calls.size());
    EXPECT_EQ(listener_.calls[i].rows, &rows);
    EXPECT_EQ(listener_.calls[i].rowIndex, i);
    EXPECT_EQ(listener_.calls[i].path, At(names[i]));
    expectedLog.push_back(DestinationLines(files[i].first, At(names[i])));
    expectedLog.push_back(kNoLinks);
    expectedLog.push_back(Restored(At(names[i])));
  }
  expectedLog.push_back(Exit(0));
  EXPECT_EQ(count_, 5u);
  EXPECT_EQ(listener_.calls.size(), 5u);
  EXPECT_EQ(Listing(dest_), std::set<std::string>(names.begin(), names.end()));
  EXPECT_EQ(JoinDestinationLines(LoggedMessages()), expectedLog);
}

TEST_F(RestoreFilesTest, LegacyItemComesBackByteForByteFromTheStreamOfItsRowPosition) {
  const std::string nonAscii =
      "C:\\Daten\\Stra\xC3\x9F"
      "e.bin";                                    // Straße.bin
  const std::string pages = MixedBytes(8192, 4);  // a multiple of 4096
  const std::string bup = Bup({{pages, false},
                               {"1", false},
                               {"added by the detection", true},
                               {MixedBytes(3 * 4096 + 1, 5), false}});
  // Row i reads stream File_i, whatever its itemIndex says (here counted from 1).
  const FileRows rows = MakeFileRows({{nonAscii, bup, kLegacy, 1},
                                      {"C:\\x\\one.bin", bup, kLegacy, 2},
                                      {"C:\\x\\added.exe", bup, kLegacy, 3},
                                      {"C:\\x\\four.bin", bup, kLegacy, 4}});
  EXPECT_EQ(Restore(rows), 0u);

  EXPECT_TRUE(Bytes("Stra\xC3\x9F"
                    "e.bin") == pages);
  EXPECT_EQ(Bytes("one.bin"), "1");
  EXPECT_TRUE(Bytes("four.bin") == MixedBytes(3 * 4096 + 1, 5));
  EXPECT_EQ(Listing(dest_), (std::set<std::string>{"Stra\xC3\x9F"
                                                   "e.bin",
                                                   "one.bin", "four.bin"}));
  EXPECT_EQ(count_, 3u);
  ASSERT_EQ(listener_.calls.size(), 3u);
  EXPECT_EQ(listener_.calls[0].rowIndex, 0u);
  EXPECT_EQ(listener_.calls[1].rowIndex, 1u);
  EXPECT_EQ(listener_.calls[1].path, At("one.bin"));
  EXPECT_EQ(listener_.calls[2].rowIndex, 3u);

  EXPECT_EQ(JoinDestinationLines(LoggedMessages()),
            (std::vector<std::string>{
                kEnter,
                DestinationLines(nonAscii, At("Stra\xC3\x9F"
                                              "e.bin")),
                Restored(At("Stra\xC3\x9F"
                            "e.bin")),
                DestinationLines("C:\\x\\one.bin", At("one.bin")),
                Restored(At("one.bin")),
                DestinationLines("C:\\x\\added.exe", At("added.exe")),
                Failed(kLegacyBackupDeleteFailed, At("added.exe")),
                DestinationLines("C:\\x\\four.bin", At("four.bin")),
                Restored(At("four.bin")),
                Exit(0),
            }));
}

TEST_F(RestoreFilesTest, AddedFileNeitherRestoresNorDeletesAndIsRefused) {
  const std::string bup = Bup({{"restored first", false}, {"added", true}});
  const FileRows rows =
      MakeFileRows({{"C:\\a\\kept.exe", bup, kLegacy, 0}, {"C:\\b\\added.exe", bup, kLegacy, 1}});
  RestoreTally tally;
  EXPECT_EQ(RestoreFiles(&listener_, rows, dest_, count_, RestoreOptions{{}, &tally}),
            kLegacyBackupDeleteFailed);
  EXPECT_EQ(Listing(Utf8Path(dest_)), (std::set<std::string>{"kept.exe"}));
  EXPECT_EQ(count_, 1u);
  EXPECT_EQ(listener_.calls.size(), 1u);
  EXPECT_EQ(tally.restored, 1u);
  EXPECT_EQ(tally.refused, 1u);
  EXPECT_EQ(tally.failed, 0u);
  EXPECT_TRUE(tally.finished);
}

// A second file of one name, in any letter case, never replaces the first: its bytes would go
// out under the first one's description.
TEST_F(RestoreFilesTest, SameNameTwiceKeepsTheFirstForEitherKind) {
  for (const SqlValue& kind : {kArchived, kLegacy}) {
    const bool archived = kind.Int32() == 1;
    SCOPED_TRACE(archived ? "archived" : "legacy");
    SetUp();
    fs::remove_all(Utf8Path(dest_));
    fs::create_directory(Utf8Path(dest_));
    count_ = 0;
    listener_.calls.clear();
    const std::string backup =
        archived ? Zip({{"C:\\a\\same.txt", "first"}, {"C:\\b\\SAME.txt", "second"}})
                 : Bup({{"first", false}, {"second", false}});
    const FileRows rows =
        MakeFileRows({{"C:\\a\\same.txt", backup, kind, 0}, {"C:\\b\\SAME.txt", backup, kind, 1}});
    RestoreTally tally;
    EXPECT_EQ(RestoreFiles(&listener_, rows, dest_, count_, RestoreOptions{{}, &tally}),
              kRestoreFailed);
    EXPECT_EQ(Listing(Utf8Path(dest_)), (std::set<std::string>{"same.txt"}));
    EXPECT_EQ(Bytes("same.txt"), "first");
    EXPECT_EQ(count_, 1u);
    EXPECT_EQ(tally.refused, 1u);
    EXPECT_EQ(tally.failed, 0u);
    const std::vector<std::string> log = JoinDestinationLines(LoggedMessages());
    ASSERT_GE(log.size(), 4u);
    // The second is refused before its folders are examined or its backup opened.
    EXPECT_EQ(log[log.size() - 4], DestinationLines("C:\\b\\SAME.txt", At("SAME.txt")));
    EXPECT_EQ(log[log.size() - 3],
              "QuarManager::RestoreFiles : the name SAME.txt is taken by another file");
    EXPECT_EQ(log[log.size() - 2], Failed(kRestoreFailed, At("SAME.txt")));
    EXPECT_EQ(log.back(), Exit(kRestoreFailed));
  }
}

// The package's own files keep their names: a sample of that name neither replaces one nor is
// replaced by it.
TEST_F(RestoreFilesTest, ReservedNamesAreRefusedForEitherKind) {
  WriteFileBytes(Utf8Path(At("quarantined_metadata.json")), "package");
  const std::string zip = Zip({{"C:\\x\\Quarantined_Metadata.JSON", "sample"}});
  const std::string bup = Bup({{"sample", false}});
  const FileRows rows = MakeFileRows({{"C:\\x\\Quarantined_Metadata.JSON", zip, kArchived, 0},
                                      {"C:\\y\\quarantined_metadata.json", bup, kLegacy, 0}});
  RestoreTally tally;
  const RestoreOptions options{{"quarantined_metadata.json"}, &tally};
  EXPECT_EQ(RestoreFiles(&listener_, rows, dest_, count_, options), kRestoreFailed);
  EXPECT_EQ(Bytes("quarantined_metadata.json"), "package");
  EXPECT_EQ(Listing(Utf8Path(dest_)), (std::set<std::string>{"quarantined_metadata.json"}));
  EXPECT_EQ(tally.refused, 2u);
  EXPECT_EQ(count_, 0u);
}

// What a later run could restore (a backup missing now) fails; what no run can restore (no file
// name, an unknown kind, a forbidden name) is refused.
TEST_F(RestoreFilesTest, RowsAreTalliedAsRestoredRefusedOrFailed) {
  const std::string zip = Zip({{"C:\\a\\ok.txt", "ok"}});
  const FileRows rows = MakeFileRows({
      {"C:\\a\\ok.txt", zip, kArchived},
      {"C:\\a\\gone.txt", store_.Child("missing.zip"), kArchived},
      {"C:\\a\\gone.bin", store_.Child("missing.bup"), kLegacy},
      {"relative.txt", zip, kArchived},
      {"C:\\a\\k.txt", zip, SqlValue::FromInteger(3)},
      {"C:\\a\\host.txt:evil", zip, kArchived},
  });
  RestoreTally tally;
  RestoreFiles(&listener_, rows, dest_, count_, RestoreOptions{{}, &tally});
  EXPECT_EQ(tally.restored, 1u);
  EXPECT_EQ(tally.failed, 2u);
  EXPECT_EQ(tally.refused, 3u);
  EXPECT_TRUE(tally.finished);
  EXPECT_EQ(Listing(Utf8Path(dest_)), (std::set<std::string>{"ok.txt"}));
}

TEST_F(RestoreFilesTest, ExistingDestinationIsNeverOverwrittenByAnArchivedFile) {
  WriteFileBytes(Utf8Path(At("file.txt")), "mine");
  const std::string zip = Zip({{"C:\\d\\file.txt", "theirs"}});
  EXPECT_EQ(Restore(MakeFileRows({{"C:\\d\\file.txt", zip}})), kRestoreFailed);
  EXPECT_EQ(Bytes("file.txt"), "mine");
  EXPECT_EQ(
      JoinDestinationLines(LoggedMessages()),
      (std::vector<std::string>{kEnter, DestinationLines("C:\\d\\file.txt", At("file.txt")),
                                Failed(kRestoreFailed, At("file.txt")), Exit(kRestoreFailed)}));
  EXPECT_EQ(count_, 0u);
  EXPECT_TRUE(listener_.calls.empty());
}

TEST_F(RestoreFilesTest, RelativePathsAndUnknownKindsEndSilently) {
  const std::string zip = Zip({{"x.txt", "x"}, {"C:\\a\\k.txt", "k"}});
  const std::string bup = Bup({{"y", false}});
  const FileRows rows = MakeFileRows({
      {"x.txt", zip, kArchived},
      {"dir\\y.txt", bup, kLegacy},
      {"ab", zip, kArchived},
      {"", zip, kArchived},
      {"C:\\a\\k.txt", zip, SqlValue::FromInteger(3)},
      {"C:\\a\\k.txt", zip, SqlValue()},
      {"C:\\a\\k.txt", zip, SqlValue::FromUtf8Text("1")},
  });
  EXPECT_EQ(Restore(rows), kRestoreFailed);
  EXPECT_TRUE(fs::is_empty(Utf8Path(dest_)));
  EXPECT_EQ(count_, 0u);
  const std::vector<std::string> log = JoinDestinationLines(LoggedMessages());
  ASSERT_EQ(log.size(), rows.size() + 2);
  EXPECT_EQ(log[1], DestinationLines("x.txt", At("")));
  EXPECT_EQ(log[2], DestinationLines("dir\\y.txt", At("y.txt")));
  for (std::size_t i = 1; i <= rows.size(); ++i) {
    EXPECT_TRUE(log[i].starts_with("QuarManager::RestoreFiles : Destination path ")) << log[i];
  }
  EXPECT_EQ(log.back(), Exit(kRestoreFailed));
}

struct HostileCase {
  const char* originalPath;
  const char* restoredAs;  // null: refused
};

TEST_F(RestoreFilesTest, HostileNamesStayInsideTheDestinationOrAreRefused) {
  const HostileCase cases[] = {
      {"C:\\a/../../../x.txt", "x.txt"},
      {"C:\\a\\..\\..\\..\\y.txt", "y.txt"},
      {"\\\\srv\\share\\..\\..\\z.txt", "z.txt"},
      {"C:\\dir\\host.txt:evil", nullptr},
      {"C:\\dir\\host.txt:evil:$DATA", nullptr},
      {"C:\\dir\\..", nullptr},
      {"C:\\dir\\.", nullptr},
      {"C:\\dir\\", nullptr},
      {"C:\\dir/", nullptr},
      {"C:\\dir\\a|b", nullptr},
      {"C:\\dir\\a*", nullptr},
      {"C:\\dir\\what?", nullptr},
      {"C:\\dir\\\"q\"", nullptr},
      {"C:\\dir\\<x>", nullptr},
      {"C:\\dir\\bell\x07.txt", nullptr},
      {"C:\\dir\\NUL.txt", nullptr},
      {"C:\\dir\\con", nullptr},
      {"C:\\dir\\LPT1", nullptr},
  };
  for (const SqlValue& kind : {kArchived, kLegacy}) {
    const bool archived = kind.Int32() == 1;
    SCOPED_TRACE(archived ? "archived" : "legacy");
    SetUp();
    fs::remove_all(Utf8Path(dest_));
    fs::create_directory(Utf8Path(dest_));
    count_ = 0;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<sample_store::LegacyBackupFile> streams;
    for (const HostileCase& c : cases) {
      files.emplace_back(c.originalPath, std::string("bytes of ") + c.originalPath);
      streams.push_back({files.back().second, false});
    }
    const std::string backup = archived ? Zip(files) : Bup(streams);
    std::vector<FileRowFields> fileRows;
    for (std::size_t i = 0; i < files.size(); ++i) {
      fileRows.push_back({files[i].first, backup, kind, static_cast<std::int64_t>(i)});
    }
    Restore(MakeFileRows(fileRows));

    std::set<std::string> expected;
    const std::vector<std::string> log = LoggedMessages();
    for (const HostileCase& c : cases) {
      SCOPED_TRACE(c.originalPath);
      if (c.restoredAs != nullptr) {
        expected.insert(c.restoredAs);
        EXPECT_EQ(Bytes(c.restoredAs), std::string("bytes of ") + c.originalPath);
      } else {
        const std::string refused = At(std::string(BareFileName(c.originalPath)));
        EXPECT_NE(std::find(log.begin(), log.end(), Failed(kRestoreFailed, refused)), log.end());
      }
    }
    EXPECT_EQ(Listing(Utf8Path(dest_)), expected);
    EXPECT_EQ(count_, expected.size());
    // Nothing beside the destination folder or above it.
    EXPECT_EQ(Listing(root_.path()), std::set<std::string>{"dest"});
    for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
      EXPECT_FALSE(fs::exists(root_.path().parent_path() / name));
      EXPECT_FALSE(fs::exists(store_.path() / name));
    }
  }
}

}  // namespace
}  // namespace quarantine
