/*
 * Tests the legacy backup reader. XorBackupBytes scrambles bytes and undoes itself.
 * OpenLegacyBackup reads the scrambled Details stream into backup.details and keeps the compound
 * file in backup.storage. RestoreBackupStreamToFile unscrambles a File_N stream into a
 * destination, or deletes the destination when told the file was added. Most tests write real
 * backups with the sample-store writer into a TempDir, then open, restore and compare bytes and
 * attributes; two cross-check with the gsf tool when it is installed. The last group passes a fake
 * CompoundFileOpener whose calls fail at chosen points, to pin how errors map to status codes and
 * to show that no partial destination is left behind.
 */
#include "quarantine/backup/legacy_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/long_path_form.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "sample_store/legacy/legacy_backup_writer.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace quarantine {
namespace {

using testing_support::MixedBytes;

using platform::CompoundFile;
using platform::CompoundStream;
using platform::Win32Error;
using sample_store::LegacyBackupContents;
using sample_store::LegacyBackupFile;
using testing_support::ReadFileBytes;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The scramble undoes itself, so this one call both makes the stored form of plain bytes and
// recovers plain bytes from the stored form.
std::string Scrambled(std::string bytes) {
  XorBackupBytes(bytes.data(), bytes.size());
  return bytes;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The flag starts false, so the tests read a missing or unreadable key as not added. The single
// digit made from u'0' + index only covers indexes 0 to 9.
bool WasAdded(LegacyBackup& backup, int index) {
  bool flag = false;
  const std::u16string section = u"File_" + std::u16string(1, static_cast<char16_t>(u'0' + index));
  backup.details->GetInteger(section.c_str(), u"WasAdded", 1, &flag);
  return flag;
}

class LegacyBackupTest : public testing::Test {
 protected:
  // A writer failure is reported through EXPECT, so the path is still returned and the test goes
  // on.
  std::string Write(const std::string& name, const LegacyBackupContents& contents) {
    const std::string path = dir_.Child(name);
    std::string error;
    EXPECT_TRUE(sample_store::WriteLegacyBackupFile(path, contents, &error)) << error;
    return path;
  }
  // Every backup written this way is named item.bup, so a second call in the same test replaces
  // the first.
  std::string WriteFiles(const std::vector<LegacyBackupFile>& files) {
    return Write("item.bup", sample_store::MakeLegacyBackupContents(files));
  }

  TempDir dir_;
};

TEST(XorBackupBytes, ScramblesWithTheFixedByteAndUndoesItself) {
  std::string bytes(
      "\x00\x6A\xFF"
      "A",
      4);
  XorBackupBytes(bytes.data(), bytes.size());
  // A zero byte comes out as the key byte itself, 0x6A, and 0xFF becomes 0xFF ^ 0x6A = 0x95; a
  // second pass restores the input.
  EXPECT_EQ(bytes, std::string("\x6A\x00\x95\x2B", 4));
  XorBackupBytes(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, std::string("\x00\x6A\xFF"
                               "A",
                               4));
  XorBackupBytes(nullptr, 0);  // nothing to do, nothing touched
}

TEST_F(LegacyBackupTest, OpensAndReadsTheDescription) {
  // Only the second file is marked as added, so only section File_1 carries WasAdded=1.
  const std::string path = WriteFiles({{"first", false}, {"second", true}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  ASSERT_TRUE(backup.details);
  ASSERT_TRUE(backup.storage);
  EXPECT_FALSE(WasAdded(backup, 0));
  EXPECT_TRUE(WasAdded(backup, 1));
  std::int32_t count = 0;
  EXPECT_TRUE(backup.details->GetInteger(u"details", u"numberoffiles", 32, &count));
  EXPECT_EQ(count, 2);
  // Release clears both handles, as the next two checks confirm.
  ReleaseLegacyBackup(backup);
  EXPECT_FALSE(backup.details);
  EXPECT_FALSE(backup.storage);
}

TEST_F(LegacyBackupTest, GarbledOrEmptyDescriptionReadsAsAbsentKeys) {
  // The three descriptions are empty, a 14-byte piece that breaks off inside a key, and 300 zero
  // bytes. Each one still opens with no keys, and the payload restores.
  for (const std::string& details :
       {std::string(), std::string("\xFF\xFE[File_0\x80]\nWas", 14), std::string(300, '\0')}) {
    // The same path is rewritten on each pass, after the previous LegacyBackup has gone out of
    // scope.
    const std::string path = Write("garbled.bup", {details, {"payload"}});
    LegacyBackup backup;
    ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
    EXPECT_FALSE(WasAdded(backup, 0));
    const std::string destination = dir_.Child("out.bin");
    // WasAdded reads false here, so the call restores the stream rather than deleting the
    // destination.
    EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, WasAdded(backup, 0)), 0u);
    EXPECT_EQ(ReadFileBytes(destination), "payload");
  }
}

TEST_F(LegacyBackupTest, DescriptionStopsAtItsFirstZeroByte) {
  // The 38 bytes keep the zero byte and the second section. The reader ends the description at the
  // zero, so only A=1 is seen.
  const std::string path =
      Write("zero.bup", {std::string("[File_0]\r\nA=1\r\n\0[File_0]\r\nWasAdded=1\r\n", 38), {}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  // The one-character value "1" gives a length of 2, so the count includes a terminator.
  EXPECT_EQ(backup.details->GetValueLength(u"File_0", u"A"), 2u);
  EXPECT_FALSE(WasAdded(backup, 0));
}

TEST_F(LegacyBackupTest, DescriptionOverTheBoundReadsAsEmpty) {
  std::string details = "[File_0]\r\nWasAdded=1\r\n";
  // atBound is exactly kMaxLegacyDetailsSize bytes, with spaces after the key as padding;
  // overBound is one byte longer.
  const std::string atBound = details + std::string(kMaxLegacyDetailsSize - details.size(), ' ');
  const std::string overBound = atBound + " ";
  for (const std::string& text : {atBound, overBound}) {
    const std::string path = Write("big.bup", {text, {"payload"}});
    LegacyBackup backup;
    ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
    // At the bound the key is read; one byte over, the whole description is dropped rather than
    // cut short.
    EXPECT_EQ(WasAdded(backup, 0), text.size() <= kMaxLegacyDetailsSize) << text.size();
  }
}

class LegacyRestoreSizeTest : public testing::TestWithParam<std::size_t> {};

TEST_P(LegacyRestoreSizeTest, RestoresTheWholeStream) {
  TempDir dir;
  const std::string content = MixedBytes(GetParam());
  const std::string path = dir.Child("item.bup");
  ASSERT_TRUE(sample_store::WriteLegacyBackupFile(
      path, sample_store::MakeLegacyBackupContents({{content, false}})));
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  const std::string destination = dir.Child("restored.bin");
  ASSERT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false), 0u);
  const std::string restored = ReadFileBytes(destination);
  EXPECT_EQ(restored.size(), content.size());
  // EXPECT_TRUE on == reports only the outcome, whereas EXPECT_EQ would print both strings of up
  // to 100000 bytes on failure.
  EXPECT_TRUE(restored == content);
}

// Both sides of the 4096-byte pieces and of the compound file's small-stream
// threshold (also 4096).
INSTANTIATE_TEST_SUITE_P(Sizes, LegacyRestoreSizeTest,
                         testing::Values(1, 4095, 4096, 4097, 8192, 12288, 100000));

TEST_F(LegacyBackupTest, EmptyStreamRestoresAnEmptyFile) {
  const std::string path = WriteFiles({{"", false}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  const std::string destination = dir_.Child("empty.bin");
  // The longer old contents must be truncated, not just overwritten at the front.
  WriteFileBytes(destination, "was here before");
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false), 0u);
  ASSERT_TRUE(Exists(destination));
  EXPECT_EQ(ReadFileBytes(destination), "");
}

TEST_F(LegacyBackupTest, MissingStreamFailsAndRemovesTheDestination) {
  const std::string path = WriteFiles({{"only one", false}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  const std::string destination = dir_.Child("missing.bin");
  WriteFileBytes(destination, "was here before");
  // A missing stream reports the stream failure and also deletes the stale destination instead of
  // leaving the old bytes.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_1", destination, false),
            kLegacyBackupStreamFailed);
  EXPECT_FALSE(Exists(destination));
}

TEST_F(LegacyBackupTest, ReadOnlyDestinationIsOverwrittenAndStaysReadOnly) {
  const std::string path = WriteFiles({{"new contents", false}});
  const std::string destination = dir_.Child("readonly.txt");
  WriteFileBytes(destination, "old contents that are longer");
  // The destination is read-only before the restore; the restore still overwrites it, and the
  // attribute is still set afterwards.
  ASSERT_EQ(platform::SetReadOnly(destination, true), 0u);
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false), 0u);
  EXPECT_EQ(ReadFileBytes(destination), "new contents");
  platform::PathInfo info;
  ASSERT_EQ(platform::GetPathInfo(destination, info), 0u);
  EXPECT_TRUE(info.isReadOnly);
  ASSERT_EQ(platform::SetReadOnly(destination, false), 0u);  // so the folder can be removed
}

TEST_F(LegacyBackupTest, WritableDestinationStaysWritable) {
  const std::string path = WriteFiles({{"data", false}});
  const std::string destination = dir_.Child("plain.txt");
  WriteFileBytes(destination, "old");
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false), 0u);
  platform::PathInfo info;
  ASSERT_EQ(platform::GetPathInfo(destination, info), 0u);
  // Restoring never adds a read-only attribute that was not there.
  EXPECT_FALSE(info.isReadOnly);
}

TEST_F(LegacyBackupTest, WasAddedDeletesTheDestinationOr13WhenNothingToDelete) {
  const std::string path = WriteFiles({{"data", true}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  ASSERT_TRUE(WasAdded(backup, 0));
  const std::string destination = dir_.Child("added.exe");
  WriteFileBytes(destination, "dropped by the malware");
  // With WasAdded true the stream is not written and the destination is deleted.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, true), 0u);
  EXPECT_FALSE(Exists(destination));
  // Nothing remains at the path now, and a delete with nothing to delete reports
  // kLegacyBackupDeleteFailed, 13.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, true),
            kLegacyBackupDeleteFailed);
  EXPECT_FALSE(Exists(destination));
}

// Deleting leaves the read-only attribute alone: a read-only file added by the
// detection is not deleted, on either host.
TEST_F(LegacyBackupTest, WasAddedLeavesAReadOnlyDestinationAndReports13) {
  const std::string path = WriteFiles({{"data", true}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  const std::string destination = dir_.Child("added-readonly.exe");
  WriteFileBytes(destination, "dropped by the malware");
  ASSERT_EQ(platform::SetReadOnly(destination, true), 0u);
  // The delete is refused and reported as 13, and the file keeps its contents.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, true),
            kLegacyBackupDeleteFailed);
  EXPECT_EQ(ReadFileBytes(destination), "dropped by the malware");
  ASSERT_EQ(platform::SetReadOnly(destination, false), 0u);  // so the folder can be removed
}

TEST_F(LegacyBackupTest, CreatesMissingFoldersOfTheDestination) {
  const std::string path = WriteFiles({{"deep", false}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  // None of the folders a, b and c exist yet; the restore creates all three.
  const std::filesystem::path destination = dir_.path() / "a" / "b" / "c" / "deep.txt";
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination.string(), false), 0u);
  EXPECT_EQ(ReadFileBytes(destination), "deep");
}

// Reads a file through its long form, so that paths beyond 260 characters work
// on Windows too.
std::string ReadLongPathFile(const std::string& path) {
  platform::File file;
  if (platform::OpenFile(base::LongPathForm(path, base::kMaxPathLimit), platform::FileAccess::kRead,
                         platform::FileDisposition::kOpenExisting, platform::kShareRead,
                         file) != 0) {
    // The sentinel lets a test tell a file that does not exist apart from an empty one.
    return "<cannot open>";
  }
  std::string bytes;
  char chunk[4096];
  std::uint32_t done = 0;
  while (file.Read(chunk, sizeof chunk, done) == 0 && done > 0) bytes.append(chunk, done);
  return bytes;
}

TEST_F(LegacyBackupTest, BackupAndDestinationBeyondThePathLimit) {
  // Both paths are longer than 260 characters.
  const std::string component(60, 'n');
  std::string bupFolder = dir_.path().string();
  std::vector<std::string> made;
  // Five folders of 61 characters each, 60 n's plus a digit, push the path far past 260. Each is
  // made through its long form.
  for (int level = 0; level < 5; ++level) {
    bupFolder = platform::JoinHostPath(bupFolder, component + std::to_string(level));
    ASSERT_EQ(platform::MakeDirectory(base::LongPathForm(bupFolder, base::kCreateDirectoryLimit)),
              0u);
    made.push_back(bupFolder);
  }
  const std::string bup = platform::JoinHostPath(bupFolder, "item.bup");
  ASSERT_GT(bup.size(), 260u);
  std::string error;
  ASSERT_TRUE(sample_store::WriteLegacyBackupFile(
      base::LongPathForm(bup, base::kMaxPathLimit),
      sample_store::MakeLegacyBackupContents({{"far away", false}, {"gone", true}}), &error))
      << error;

  LegacyBackup backup;
  // OpenLegacyBackup gets the plain path, so it must reach the long path on its own.
  ASSERT_EQ(OpenLegacyBackup(backup, bup), 0u);
  EXPECT_TRUE(WasAdded(backup, 1));
  // These destination folders are not created here; the restore must make all five levels.
  std::string destinationFolder = dir_.path().string();
  for (int level = 0; level < 5; ++level) {
    destinationFolder = platform::JoinHostPath(destinationFolder, "d" + component);
  }
  const std::string destination = platform::JoinHostPath(destinationFolder, "restored.txt");
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false), 0u);
  EXPECT_EQ(ReadLongPathFile(destination), "far away");
  // File_1 is marked as added, so restoring it with WasAdded true deletes the file restored just
  // before, which the sentinel confirms.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_1", destination, true), 0u);
  EXPECT_EQ(ReadLongPathFile(destination), "<cannot open>");
  // Released first because an open backup holds its file without sharing, and the removal below
  // could not proceed otherwise.
  ReleaseLegacyBackup(backup);

  // Clean up through the long forms, which the folder removal of the test may
  // not use.
  EXPECT_EQ(platform::RemoveFile(base::LongPathForm(bup, base::kMaxPathLimit)), 0u);
  // Deepest first, so each folder is empty when it is removed.
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    EXPECT_EQ(platform::RemoveEmptyDirectory(base::LongPathForm(*folder, base::kMaxPathLimit)), 0u);
  }
  for (std::string folder = destinationFolder; folder.size() > dir_.path().string().size();
       folder = folder.substr(0, folder.size() - component.size() - 2)) {
    EXPECT_EQ(platform::RemoveEmptyDirectory(base::LongPathForm(folder, base::kMaxPathLimit)), 0u)
        << folder;
  }
}

TEST_F(LegacyBackupTest, DestinationThatCannotBeCreatedFails) {
  const std::string path = WriteFiles({{"data", false}});
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  // A folder stands where the file should go.
  const std::string folder = dir_.Child("folder");
  std::filesystem::create_directory(folder);
  // Creating the destination over a folder fails, and the folder survives.
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", folder, false), kLegacyBackupStreamFailed);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A file stands where a folder of the path should be.
  const std::string blocker = dir_.Child("blocker");
  WriteFileBytes(blocker, "x");
  const std::string below = (std::filesystem::path(blocker) / "file.txt").string();
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", below, false), kLegacyBackupStreamFailed);
  EXPECT_EQ(ReadFileBytes(blocker), "x");
}

TEST_F(LegacyBackupTest, FilesThatAreNotBackupsGive19) {
  // The content is over 4096 bytes, so the file is large enough for every cut below.
  const std::string valid = WriteFiles({{MixedBytes(9000), false}, {"small", false}});
  const std::string bytes = ReadFileBytes(valid);
  ASSERT_GT(bytes.size(), 4096u);

  // None of these is a compound file: nothing, text, zeros, the 512-byte header alone, a cut
  // header, and the header plus one byte.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"text", "This is not a compound file at all.\r\n"},
      {"zeros", std::string(4096, '\0')},
      {"header only", bytes.substr(0, 512)},
      {"header cut", bytes.substr(0, 100)},
      {"no sectors", bytes.substr(0, 513)},
  };
  std::string noDetails;
  for (const auto& [name, content] : cases) {
    const std::string path = dir_.Child("bad.bup");
    WriteFileBytes(path, content);
    LegacyBackup backup;
    // Each one maps to kLegacyBackupOpenFailed, 19, and storage stays empty.
    EXPECT_EQ(OpenLegacyBackup(backup, path), kLegacyBackupOpenFailed) << name;
    EXPECT_FALSE(backup.storage) << name;
  }

  // A compound file without "Details", a missing file and a folder.
  platform::CompoundStreamData only{"File_0", "x"};
  ASSERT_EQ(platform::WriteCompoundFile(dir_.Child("nodetails.bup"), {only}), 0u);
  for (const std::string& path :
       {dir_.Child("nodetails.bup"), dir_.Child("absent.bup"), dir_.path().string()}) {
    LegacyBackup backup;
    EXPECT_EQ(OpenLegacyBackup(backup, path), kLegacyBackupOpenFailed) << path;
  }
}

TEST_F(LegacyBackupTest, TruncatedBackupsNeverMisbehave) {
  const std::string valid = WriteFiles({{MixedBytes(9000), false}, {"small", false}});
  const std::string bytes = ReadFileBytes(valid);
  const std::string path = dir_.Child("cut.bup");
  const std::string destination = dir_.Child("cut.out");
  // Tries every 64-byte prefix of a valid backup. Only success or the documented failure codes may
  // come back, and a destination exists exactly when the restore returned 0.
  for (std::size_t length = 0; length < bytes.size(); length += 64) {
    WriteFileBytes(path, bytes.substr(0, length));
    LegacyBackup backup;
    const std::uint32_t status = OpenLegacyBackup(backup, path);
    ASSERT_TRUE(status == 0 || status == kLegacyBackupOpenFailed) << length << ": " << status;
    if (status != 0) continue;
    for (const char* stream : {"File_0", "File_1"}) {
      const std::uint32_t restored = RestoreBackupStreamToFile(backup, stream, destination, false);
      ASSERT_TRUE(restored == 0 || restored == kLegacyBackupStreamFailed) << length;
      EXPECT_EQ(Exists(destination), restored == 0) << length;
      // Removed after each success so that the next Exists check starts from nothing.
      if (restored == 0) std::filesystem::remove(destination);
    }
  }
}

TEST_F(LegacyBackupTest, IsHeldShareExclusiveUntilReleased) {
  const std::string path = WriteFiles({{"data", false}});
  LegacyBackup first;
  ASSERT_EQ(OpenLegacyBackup(first, path), 0u);
  LegacyBackup second;
  // The first open holds the file without sharing, so a second open fails until the first is
  // released.
  EXPECT_EQ(OpenLegacyBackup(second, path), kLegacyBackupOpenFailed);
  ReleaseLegacyBackup(first);
  EXPECT_EQ(OpenLegacyBackup(second, path), 0u);
}

TEST_F(LegacyBackupTest, ReadsABackupMadeByGsfCreateole) {
  SKIP_WITHOUT_HOST_TOOL("gsf");
  const std::filesystem::path parts = dir_.path() / "parts";
  std::filesystem::create_directory(parts);
  // The description uses WasAdded=yes and has no File_0 section; the reader takes yes as true and
  // the missing section as false.
  const std::string details = "[Details]\r\nNumberOfFiles=2\r\n[File_1]\r\nWasAdded=yes\r\n";
  const std::string file0 = MixedBytes(8192);
  // Each stream is stored scrambled, as the reader expects.
  WriteFileBytes(parts / "Details", Scrambled(details));
  WriteFileBytes(parts / "File_0", Scrambled(file0));
  WriteFileBytes(parts / "File_1", Scrambled("added"));
  const std::string bup = dir_.Child("gsf.bup");
  // gsf createole packs the named files in the parts folder as streams of one compound file.
  ASSERT_TRUE(testing_support::RunHostCommand("cd " + ShellQuote(parts.string()) +
                                              " && gsf createole " + ShellQuote(bup) +
                                              " Details File_0 File_1 >/dev/null 2>&1"));
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, bup), 0u);
  EXPECT_FALSE(WasAdded(backup, 0));
  EXPECT_TRUE(WasAdded(backup, 1));
  const std::string destination = dir_.Child("file0.bin");
  ASSERT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, WasAdded(backup, 0)), 0u);
  EXPECT_TRUE(ReadFileBytes(destination) == file0);
}

TEST_F(LegacyBackupTest, WriterOutputIsReadByGsf) {
  SKIP_WITHOUT_HOST_TOOL("gsf");
  const std::string content = MixedBytes(5000);
  const std::string bup = WriteFiles({{content, false}, {"two", true}});
  const std::string expected = dir_.Child("expected.bin");
  // The stream holds the scrambled content, so that is what gsf cat must match byte for byte.
  WriteFileBytes(expected, Scrambled(content));
  EXPECT_TRUE(testing_support::RunHostCommand("gsf list " + ShellQuote(bup) +
                                              " | grep -q 'File_1' && gsf list " + ShellQuote(bup) +
                                              " | grep -q 'Details'"));
  EXPECT_TRUE(testing_support::RunHostCommand("gsf cat " + ShellQuote(bup) + " File_0 | cmp -s - " +
                                              ShellQuote(expected)));
  const std::string details = dir_.Child("details.bin");
  WriteFileBytes(details,
                 Scrambled(sample_store::LegacyDetailsText({{content, false}, {"two", true}})));
  // The Details stream must match the writer's description text after scrambling.
  EXPECT_TRUE(testing_support::RunHostCommand("gsf cat " + ShellQuote(bup) +
                                              " Details | cmp -s - " + ShellQuote(details)));
}

TEST_F(LegacyBackupTest, SampleStoreItemsGetTheirBackupsAtTheIndexedPaths) {
  // Two items as the index describes them: one in a legacy backup (its rows
  // listed out of order), one in an archived backup that is not written here.
  std::vector<sample_store::SampleItem> items(2);
  const std::string bup = dir_.Child("11111111-2222-3333-4444-555555555555.bup");
  // The rows come in the order 1, 0, 2, so the stream used must come from itemIndex and not from
  // list position.
  for (int f : {1, 0, 2}) {
    sample_store::SampleFile file;
    file.row.itemIndex = f;
    file.row.bupOrSql = 2;
    file.row.backupFilename = bup;
    // File f gets f*3000 mixed bytes after its prefix, so file 0 is only the prefix and file 2
    // runs past 4096 bytes.
    file.content = "legacy file " + std::to_string(f) + MixedBytes(f * 3000);
    file.row.size = static_cast<std::int64_t>(file.content.size());
    items[0].files.push_back(file);
  }
  sample_store::SampleFile archived;
  // bupOrSql 1 marks a row that the legacy writer skips; only rows with 2 get a legacy backup.
  archived.row.bupOrSql = 1;
  archived.row.backupFilename = dir_.Child("archived.zip");
  items[1].files.push_back(archived);
  std::string error;
  ASSERT_TRUE(sample_store::WriteLegacyBackups(items, &error)) << error;
  int legacyFiles = 0;
  for (const sample_store::SampleItem& item : items) {
    for (const sample_store::SampleFile& file : item.files) {
      if (file.row.bupOrSql != 2) continue;
      ++legacyFiles;
      const auto i = static_cast<std::size_t>(file.row.itemIndex);
      LegacyBackup backup;
      ASSERT_EQ(OpenLegacyBackup(backup, file.row.backupFilename), 0u);
      const std::string destination = dir_.Child("restored.bin");
      // The stream name comes from itemIndex, File_0 to File_2.
      ASSERT_EQ(RestoreBackupStreamToFile(backup, "File_" + std::to_string(i), destination,
                                          WasAdded(backup, static_cast<int>(i))),
                0u);
      EXPECT_EQ(ReadFileBytes(destination), file.content);
      EXPECT_EQ(static_cast<std::int64_t>(file.content.size()), file.row.size);
    }
  }
  EXPECT_EQ(legacyFiles, 3);
  // The writer created no file for the archived row.
  EXPECT_FALSE(Exists(dir_.Child("archived.zip")));
}

// A compound file whose calls fail where the test says.
struct FakeBehaviour {
  // When nonzero, OpenStream returns this error instead of a stream.
  Win32Error openStream = 0;
  // Returned by Size, which fills in reportedSize either way.
  Win32Error size = 0;
  // Can differ from bytes.size(), so a test can probe the size bound without a large buffer.
  std::uint64_t reportedSize = 0;
  std::string bytes;
  Win32Error readFailure = 0;
  std::size_t failReadAfter = SIZE_MAX;  // bytes handed out before reads fail
  // When set, every Read call counts here, even a failing one, so a test can show a stream was
  // never read.
  int* reads = nullptr;
};

class FakeStream final : public CompoundStream {
 public:
  // Each stream holds its own copy of the behaviour, with its position starting at 0.
  explicit FakeStream(FakeBehaviour behaviour) : behaviour_(std::move(behaviour)) {}
  Win32Error Size(std::uint64_t& size) override {
    size = behaviour_.reportedSize;
    return behaviour_.size;
  }
  Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done) override {
    if (behaviour_.reads != nullptr) ++*behaviour_.reads;
    done = 0;
    // Once failReadAfter bytes have been handed out, every read returns readFailure with done set
    // to 0.
    if (position_ >= behaviour_.failReadAfter) return behaviour_.readFailure;
    // The count is the smallest of the request, the bytes left and the bytes left before the
    // failure point. For example, failReadAfter 8192 with 4096-byte requests gives two full reads,
    // then the failure. Running out of bytes gives a read of 0.
    const std::size_t count =
        std::min({static_cast<std::size_t>(size), behaviour_.bytes.size() - position_,
                  behaviour_.failReadAfter - position_});
    std::memcpy(buffer, behaviour_.bytes.data() + position_, count);
    position_ += count;
    done = static_cast<std::uint32_t>(count);
    return 0;
  }

 private:
  FakeBehaviour behaviour_;
  std::size_t position_ = 0;
};

class FakeCompoundFile final : public CompoundFile {
 public:
  FakeCompoundFile(FakeBehaviour details, FakeBehaviour file0)
      : details_(std::move(details)), file0_(std::move(file0)) {}
  Win32Error OpenStream(const std::string& name, std::unique_ptr<CompoundStream>& stream) override {
    // Any name other than Details, including File_1, gets the file0 behaviour.
    const FakeBehaviour& behaviour = name == "Details" ? details_ : file0_;
    if (behaviour.openStream != 0) return behaviour.openStream;
    stream = std::make_unique<FakeStream>(behaviour);
    return 0;
  }
  Win32Error StreamNames(std::vector<std::string>& names) override {
    names = {"Details", "File_0"};
    return 0;
  }

 private:
  FakeBehaviour details_, file0_;
};

// Fails with the given error and hands out no file.
CompoundFileOpener FailingOpener(Win32Error error) {
  return [error](const std::string&, std::unique_ptr<CompoundFile>&) { return error; };
}

// file0 defaults to an empty behaviour, which opens and reads as an empty stream.
CompoundFileOpener FakeOpener(FakeBehaviour details, FakeBehaviour file0 = {}) {
  return [details, file0](const std::string&, std::unique_ptr<CompoundFile>& file) {
    file = std::make_unique<FakeCompoundFile>(details, file0);
    return Win32Error{0};
  };
}

FakeBehaviour Scrambledstream(const std::string& plain) {
  FakeBehaviour behaviour;
  behaviour.bytes = Scrambled(plain);
  // The scramble maps each byte to one byte, so the plain length is also the stored length.
  behaviour.reportedSize = plain.size();
  return behaviour;
}

TEST(LegacyBackupFailures, OpenErrorsMapToOutOfMemoryOrOpenFailed) {
  struct Case {
    Win32Error openFile, openDetails;
    std::uint32_t expected;
  };
  // Errors 8 and 14, whether from opening the file or the Details stream, give 5, out of memory.
  // Every other error listed gives 19, open failed.
  for (const Case& c : {Case{8, 0, 5}, Case{14, 0, 5}, Case{5, 0, 19}, Case{32, 0, 19},
                        Case{platform::kErrorFileCorrupt, 0, 19}, Case{0, 8, 5}, Case{0, 14, 5},
                        Case{0, 2, 19}, Case{0, 5, 19}}) {
    LegacyBackup backup;
    FakeBehaviour details = Scrambledstream("[File_0]\nWasAdded=1\n");
    details.openStream = c.openDetails;
    const CompoundFileOpener opener =
        c.openFile != 0 ? FailingOpener(c.openFile) : FakeOpener(details);
    EXPECT_EQ(OpenLegacyBackup(backup, "any.bup", opener), c.expected)
        << c.openFile << " " << c.openDetails;
    // Storage stays empty on every failure, including when the file opened but Details did not.
    EXPECT_FALSE(backup.storage);
  }
}

TEST(LegacyBackupFailures, UnreadableOrOversizedDescriptionIsEmptyButOpens) {
  int reads = 0;
  // A failing Size, a read that fails after 4 bytes, and a reported size over the bound each leave
  // the description empty without failing the open.
  FakeBehaviour noSize = Scrambledstream("[File_0]\nWasAdded=1\n");
  noSize.size = 5;
  FakeBehaviour badRead = Scrambledstream("[File_0]\nWasAdded=1\n");
  badRead.failReadAfter = 4;
  badRead.readFailure = platform::kErrorFileCorrupt;
  FakeBehaviour huge = Scrambledstream("[File_0]\nWasAdded=1\n");
  huge.reportedSize = kMaxLegacyDetailsSize + 1;
  huge.reads = &reads;
  FakeBehaviour atBound = Scrambledstream("[File_0]\nWasAdded=1\n");
  atBound.reportedSize = kMaxLegacyDetailsSize;  // read until the stream ends early
  for (const FakeBehaviour& details : {noSize, badRead, huge}) {
    LegacyBackup backup;
    ASSERT_EQ(OpenLegacyBackup(backup, "any.bup", FakeOpener(details)), 0u);
    EXPECT_FALSE(WasAdded(backup, 0));
    EXPECT_TRUE(backup.storage);
  }
  // The oversized description is refused from its reported size alone.
  EXPECT_EQ(reads, 0);  // the oversized description is never read
  LegacyBackup backup;
  // At the bound, reading goes on until a read returns 0 bytes, so the 20 real bytes parse and
  // WasAdded is true.
  ASSERT_EQ(OpenLegacyBackup(backup, "any.bup", FakeOpener(atBound)), 0u);
  EXPECT_TRUE(WasAdded(backup, 0));
}

TEST(LegacyBackupFailures, ReadFailureDuringRestoreLeavesNoFile) {
  TempDir dir;
  FakeBehaviour file0 = Scrambledstream(MixedBytes(10000));
  // The first 8192 of the 10000 bytes come through, and then a read fails.
  file0.failReadAfter = 8192;
  file0.readFailure = platform::kErrorFileCorrupt;
  LegacyBackup backup;
  // An empty description, with File_0 served by the failing stream.
  ASSERT_EQ(OpenLegacyBackup(backup, "any.bup", FakeOpener(Scrambledstream(""), file0)), 0u);
  const std::string destination = dir.Child("partial.bin");
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false),
            kLegacyBackupStreamFailed);
  EXPECT_FALSE(Exists(destination));
}

TEST(LegacyBackupFailures, WriteFailureLeavesNoFile) {
  TempDir dir;
  const std::string path = dir.Child("item.bup");
  ASSERT_TRUE(sample_store::WriteLegacyBackupFile(
      path, sample_store::MakeLegacyBackupContents({{MixedBytes(6000), false}})));
  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, path), 0u);
  // The destination is created as usual but handed over open for reading
  // only, so the first write fails.
  const DestinationCreator readOnlyHandle = [](const std::string& name, platform::File& file) {
    platform::File created;
    Win32Error error =
        platform::OpenFile(name, platform::FileAccess::kWrite,
                           platform::FileDisposition::kCreateAlways, platform::kShareNone, created);
    if (error != 0) return error;
    created.Close();
    // Sharing read, write and delete on this handle keeps other opens of the same file from being
    // refused while it is held.
    return platform::OpenFile(
        name, platform::FileAccess::kRead, platform::FileDisposition::kOpenExisting,
        platform::kShareRead | platform::kShareWrite | platform::kShareDelete, file);
  };
  const std::string destination = dir.Child("unwritable.bin");
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", destination, false, readOnlyHandle),
            kLegacyBackupStreamFailed);
  // The file created before the failed write is removed as well.
  EXPECT_FALSE(Exists(destination));
}

TEST(LegacyBackupFailures, RestoreWithoutAnOpenStorageFails) {
  TempDir dir;
  // A default LegacyBackup has no storage, so the restore fails without creating the destination.
  LegacyBackup backup;
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", dir.Child("x"), false),
            kLegacyBackupStreamFailed);
  EXPECT_FALSE(Exists(dir.Child("x")));
}

}  // namespace
}  // namespace quarantine
