// The restore of an item's files from real encrypted zips and real compound files into a real
// folder, checked byte for byte and against the log.
#include "quarantine/backup/restore_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/long_path_form.h"
#include "platform/file.h"
#include "platform/text.h"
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
using testing_support::ReadFileBytes;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

TEST_F(RestoreFilesTest, NoRowsLogsEnterAndExit) {
  // Without rows only the enter and exit lines are logged, the status is 0 and the listener is
  // never called.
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
  // The zip members differ in letter case from the row paths, one in a non-ASCII letter, and the
  // restore still finds them.
  const std::string zip = Zip(files, {{otherCase, "USERS/PUBLIC/REPORT.DOC"},
                                      {otherUnicodeCase, "data/\xC3\x84RGER.TXT"}});  // ÄRGER
  std::vector<FileRowFields> fileRows;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // itemIndex runs 0 to 4 in row order.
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
    // The listener gets the same rows object, the row index and the destination path, once per
    // restored file and in row order.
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
  // The first stream fills two 4096-byte pages exactly and the last ends one byte past three,
  // covering both page-boundary cases.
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
  // The added third row fails but the fourth succeeds, so the last status, 0, is returned.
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
  // The listener skips row 2, so the indices are 0, 1 and 3.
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
  // The added file comes last, so its kLegacyBackupDeleteFailed is the returned status; the tally
  // counts it as refused, not failed.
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
    // SetUp is rerun for the second kind, and the destination, count and listener are reset by
    // hand so each pass starts from an empty folder.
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
    // Only the first file exists and keeps its bytes; the second, differing only in case, counts
    // as refused.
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
  // The first field lists reserved names; both rows match it in any letter case and are refused
  // without touching the existing file.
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
  // The return value is ignored; only the tally is checked here: ok.txt restored, the two missing
  // backups failed, and the relative path, unknown kind 3 and stream name refused.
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
  // An existing destination is refused at once: the log has no links line, nothing is counted and
  // the listener is not called.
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
  // Relative paths and kinds other than archived or legacy, null and text included, give
  // kRestoreFailed and no files.
  EXPECT_EQ(Restore(rows), kRestoreFailed);
  EXPECT_TRUE(fs::is_empty(Utf8Path(dest_)));
  EXPECT_EQ(count_, 0u);
  const std::vector<std::string> log = JoinDestinationLines(LoggedMessages());
  // Each row yields exactly one log line, its destination line, between enter and exit.
  ASSERT_EQ(log.size(), rows.size() + 2);
  // A path without a separator has an empty bare name, so its destination is the folder path
  // itself.
  EXPECT_EQ(log[1], DestinationLines("x.txt", At("")));
  EXPECT_EQ(log[2], DestinationLines("dir\\y.txt", At("y.txt")));
  for (std::size_t i = 1; i <= rows.size(); ++i) {
    EXPECT_TRUE(log[i].starts_with("QuarManager::RestoreFiles : Destination path ")) << log[i];
  }
  EXPECT_EQ(log.back(), Exit(kRestoreFailed));
}

// What becomes of a hostile original path.
enum class Outcome {
  kRestored,  // restored under `restoredAs`
  kRefused,   // refused (17) with its failure logged
  kSilent,    // refused (17) without a member name, nothing logged for it
};

// One hostile path with its expected outcome; windowsName replaces restoredAs where the host is
// Windows.
struct HostileCase {
  std::string originalPath;
  Outcome outcome;
  std::string restoredAs = {};   // for kRestored
  std::string windowsName = {};  // where Windows stores the name otherwise
};

bool OnWindows() { return platform::kHostPathSeparator == '\\'; }

std::vector<HostileCase> HostileCases() {
  // 300 characters is longer than the 255 any checked name may have.
  const std::string longName(300, 'n');
  std::string deepPath = "C:\\";
  // Sixty levels make the original path long, though only its last name is restored.
  for (int i = 0; i < 60; ++i) deepPath += "deep\\";
  // 251 + 4 gives exactly 255 characters, the largest accepted name.
  const std::string maxName = std::string(251, 'm') + ".bin";  // 255 characters
  const std::string fffd = "\xEF\xBF\xBD";                     // U+FFFD
  using O = Outcome;
  return {
      // Traversal with either separator: only the last name counts.
      {"C:\\a/../../../x.txt", O::kRestored, "x.txt"},
      {"C:\\a\\..\\..\\..\\y.txt", O::kRestored, "y.txt"},
      {"\\\\srv\\share\\..\\..\\z.txt", O::kRestored, "z.txt"},
      {"C:/a/../../w.txt", O::kRestored, "w.txt"},
      {"..\\..\\..\\v.txt", O::kSilent},
      {"../../../u.txt", O::kSilent},
      // Absolute, drive, UNC and device path forms.
      {"/etc/cron.d/evil", O::kSilent},
      {"/tmp/abs.txt", O::kSilent},
      {"\\\\?\\C:\\x\\prefixed.txt", O::kRestored, "prefixed.txt"},
      {"\\\\.\\C:\\x\\dotted.txt", O::kRestored, "dotted.txt"},
      {"\\\\.\\PhysicalDrive0", O::kSilent},
      {"\\\\srv\\share", O::kSilent},
      {"\\\\srv\\share\\unc.txt", O::kRestored, "unc.txt"},
      {"C:relative.txt", O::kRefused},  // a member name, but no file name
      // Alternate data streams.
      {"C:\\dir\\host.txt:evil", O::kRefused},
      {"C:\\dir\\host.txt:evil:$DATA", O::kRefused},
      {"C:\\dir\\a.txt::$DATA", O::kRefused},
      {"C:\\dir\\stream:", O::kRefused},
      // Names that are no file in the folder.
      {"C:\\dir\\..", O::kRefused},
      {"C:\\dir\\.", O::kRefused},
      {"C:\\dir\\", O::kRefused},
      {"C:\\dir/", O::kRefused},
      {"C:\\dir\\.. ", O::kRefused},
      {"C:\\dir\\ ", O::kRefused},
      // Trailing dots and blanks: the dot is kept (long path form); Windows drops a blank.
      {"C:\\dir\\dot.txt.", O::kRestored, "dot.txt."},
      {"C:\\dir\\twodots..", O::kRestored, "twodots.."},
      {"C:\\dir\\...", O::kRestored, "..."},
      {"C:\\dir\\blank.txt ", O::kRestored, "blank.txt ", "blank.txt"},
      // Characters Windows forbids, control characters among them.
      {"C:\\dir\\a|b", O::kRefused},
      {"C:\\dir\\a*", O::kRefused},
      {"C:\\dir\\what?", O::kRefused},
      {"C:\\dir\\\"q\"", O::kRefused},
      {"C:\\dir\\<x>", O::kRefused},
      {"C:\\dir\\bell\x07.txt", O::kRefused},
      {"C:\\dir\\\x01start", O::kRefused},
      {"C:\\dir\\tab\there", O::kRefused},
      {"C:\\dir\\esc\x1b[31m.txt", O::kRefused},
      {"C:\\dir\\del\x7f.txt", O::kRestored, "del\x7f.txt"},  // DEL is a name character
      // Device names, with extensions and blanks too.
      {"C:\\dir\\NUL.txt", O::kRefused},
      {"C:\\dir\\con", O::kRefused},
      {"C:\\dir\\LPT1", O::kRefused},
      {"C:\\dir\\COM1", O::kRefused},
      {"C:\\dir\\com9.log", O::kRefused},
      {"C:\\dir\\Lpt5.tar.gz", O::kRefused},
      {"C:\\dir\\AUX", O::kRefused},
      {"C:\\dir\\prn.", O::kRefused},
      {"C:\\dir\\CON .txt", O::kRefused},
      {"C:\\dir\\nul ", O::kRefused},
      {"C:\\dir\\CONIN$", O::kRefused},
      {"C:\\dir\\conout$.txt", O::kRefused},
      {"C:\\dir\\COM\xC2\xB9", O::kRefused},
      {"C:\\dir\\console.txt", O::kRestored, "console.txt"},
      {"C:\\dir\\COM10", O::kRestored, "COM10"},
      // Over-long names and paths.
      {"C:\\dir\\" + longName + ".txt", O::kRefused},  // longer than any file system takes
      {"C:\\dir\\" + maxName, O::kRestored, maxName},
      {deepPath + "deep.txt", O::kRestored, "deep.txt"},
      // Bytes that are no UTF-8: each ill-formed byte becomes U+FFFD in the file's name (and in
      // the log), on both targets, as the Win32 converters make it.
      {"C:\\dir\\\xFF\xFE.txt", O::kRestored, fffd + fffd + ".txt"},
      {"C:\\dir\\..\xC0\xAF..\xC0\xAFo.txt", O::kRestored,
       ".." + fffd + fffd + ".." + fffd + fffd + "o.txt"},
      {"C:\\dir\\lone\xED\xA0\x80.txt", O::kRestored, "lone" + fffd + fffd + fffd + ".txt"},
  };
}

TEST_F(RestoreFilesTest, HostileNamesStayInsideTheDestinationOrAreRefused) {
  const std::vector<HostileCase> cases = HostileCases();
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
      // Each file's bytes name its original path, so a misrouted file is caught by content.
      files.emplace_back(c.originalPath, "bytes of " + c.originalPath);
      // Legacy streams follow the cases in order, so row i reads stream i.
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
    // Mirrors how the log writes a path: control characters other than tab and DEL become U+FFFD,
    // and the UTF-16 round trip turns ill-formed bytes into U+FFFD too.
    const auto logged = [&](const std::string& line) {
      // The log writes control characters of a path as U+FFFD.
      std::string clean;
      for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        clean += (byte < 0x20 && c != '\t') || byte == 0x7F ? std::string("\xEF\xBF\xBD")
                                                            : std::string(1, c);
      }
      const std::string asLogged = platform::Utf16ToUtf8(platform::Utf8ToUtf16(clean));
      return std::find(log.begin(), log.end(), asLogged) != log.end();
    };
    for (const HostileCase& c : cases) {
      SCOPED_TRACE(c.originalPath);
      // Derived from the original path the same way as the restore, so the expected Failed or
      // Restored line names the path it logged.
      const std::string destination = At(std::string(BareFileName(c.originalPath)));
      switch (c.outcome) {
        case Outcome::kRestored: {
          const std::string name =
              OnWindows() && !c.windowsName.empty() ? c.windowsName : c.restoredAs;
          expected.insert(name);
          // Read through the long form: Windows would drop a trailing dot and refuse 260 or more.
          const std::string longForm = base::LongPathForm(At(name), base::kMaxPathLimit);
          EXPECT_EQ(ReadFileBytes(Utf8Path(longForm)), "bytes of " + c.originalPath);
          EXPECT_TRUE(logged(Restored(destination)));
          break;
        }
        case Outcome::kRefused:
          EXPECT_TRUE(logged(Failed(kRestoreFailed, destination)));
          break;
        case Outcome::kSilent:
          // Silent cases must log no Failed line for their destination.
          EXPECT_FALSE(logged(Failed(kRestoreFailed, destination)));
          break;
      }
    }
    // The folder holds exactly the restored names and each of them was counted.
    EXPECT_EQ(Listing(Utf8Path(dest_)), expected);
    EXPECT_EQ(count_, expected.size());
    // Nothing beside the destination folder or above it.
    EXPECT_EQ(Listing(root_.path()), std::set<std::string>{"dest"});
    for (const char* name :
         {"x.txt", "y.txt", "z.txt", "w.txt", "v.txt", "u.txt", "evil", "abs.txt", "o.txt"}) {
      // Traversal targets are checked above the root and in the store folder as well.
      EXPECT_FALSE(fs::exists(root_.path().parent_path() / name));
      EXPECT_FALSE(fs::exists(store_.path() / name));
    }
    // Removed through their long forms: by its plain path Windows takes "..." for the folder
    // itself (a tree removal then never ends) and "dot.txt." for a file that is not there.
    for (const std::string& name : Listing(Utf8Path(dest_))) {
      EXPECT_EQ(platform::RemoveFile(base::LongPathForm(At(name), base::kMaxPathLimit)), 0u)
          << name;
    }
  }
}

}  // namespace
}  // namespace quarantine
