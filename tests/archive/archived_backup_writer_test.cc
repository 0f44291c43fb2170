// The sample store's archived backups, checked with independent zip readers.
#include "sample_store/archived/archived_backup_writer.h"

#include <gtest/gtest.h>

#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::Utf8Path;

// The item id names the archive: the first test expects "<id>.zip" inside the store's quarantine
// subfolder.
constexpr char kItemId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
// A non-ASCII file name, so the tests show that its UTF-8 bytes reach the zip entry name and come
// back out through unzip and 7z.
const std::string kResume = "R\xC3\xA9sum\xC3\xA9.txt";  // Résumé.txt

class ArchivedBackupWriterTest : public testing::Test {
 protected:
  // Each test gets a fresh store holding one archive of three files: a 100000-byte file under a
  // drive path, a UNC path with a non-ASCII name, and an empty file.
  void SetUp() override {
    // The listing test expects the drive and server/share prefixes dropped and backslashes turned
    // into slashes, so "C:\\Users\\a\\file.exe" becomes "Users/a/file.exe".
    files_ = {{"C:\\Users\\a\\file.exe", MixedBytes(100000, 1)},
              {"\\\\srv\\share\\docs\\" + kResume, "short text"},
              {"C:\\empty.dat", ""}};
    // The store folder must exist beforehand, because FailsWhenTheStoreFolderIsMissing shows the
    // writer does not create it.
    std::filesystem::create_directories(dir_.path() / "store");
    archive_ = sample_store::WriteArchivedBackup(dir_.Child("store"), kItemId, files_);
    // An empty path means the write failed, and the fatal assertion keeps the test body from
    // running on a missing archive.
    ASSERT_FALSE(archive_.empty());
  }

  TempDir dir_;
  // Pairs of (source path, content), kept so that the tests can compare extracted bytes with what
  // was written.
  std::vector<std::pair<std::string, std::string>> files_;
  std::string archive_;
};

TEST_F(ArchivedBackupWriterTest, WritesTheItemZipInTheQuarantineSubfolder) {
  // The returned path equals ArchivedBackupPath for the same store and id, so the archive can be
  // found later from the id alone.
  EXPECT_EQ(archive_, sample_store::ArchivedBackupPath(dir_.Child("store"), kItemId));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() / "store" / "quarantine" /
                                               (std::string(kItemId) + ".zip")));
  // Every member is encrypted: general-purpose flag bit 0 in the first local header.
  const std::string bytes = ReadFileBytes(Utf8Path(archive_));
  // The signature takes bytes 0-3 and the flag field bytes 6-7, so at least 8 bytes must be
  // present before they are indexed.
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  // The flag field is little-endian, so bit 0 sits in byte 6.
  EXPECT_EQ(bytes[6] & 1, 1);
  // The short text must not appear anywhere in the file, which shows that no member content is
  // written in plain form.
  EXPECT_EQ(bytes.find("short text"), std::string::npos);
}

// A missing store folder makes the writer return an empty path, and it leaves no folder behind.
TEST(WriteArchivedBackupTest, FailsWhenTheStoreFolderIsMissing) {
  TempDir dir;
  EXPECT_TRUE(
      sample_store::WriteArchivedBackup(dir.Child("store"), kItemId, {{"C:\\a", "x"}}).empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "store"));
}

// A second item written into the same store, whose quarantine folder already exists, succeeds and
// leaves the first archive in place.
TEST_F(ArchivedBackupWriterTest, AddsToAnExistingQuarantineSubfolder) {
  const std::string second = sample_store::WriteArchivedBackup(
      dir_.Child("store"), "11111111-2222-3333-4444-555555555555", {{"C:\\b.txt", "b"}});
  EXPECT_FALSE(second.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(Utf8Path(archive_)));
}

TEST_F(ArchivedBackupWriterTest, ListsAndExtractsWithUnzip) {
  SKIP_WITHOUT_HOST_TOOL("unzip");
  const std::string listing = dir_.Child("listing.txt");
  // -Z1 prints one entry name per line in archive order, so the expected text also fixes the order
  // given in files_ and the slash-separated names.
  ASSERT_TRUE(RunHostCommand("unzip -Z1 " + ShellQuote(archive_) + " > " + ShellQuote(listing)));
  EXPECT_EQ(ReadFileBytes(Utf8Path(listing)),
            "Users/a/file.exe\ndocs/" + kResume + "\nempty.dat\n");
  // -t checks every member's CRC after decryption.
  EXPECT_TRUE(RunHostCommand("unzip -qq -t -P pinewood " + ShellQuote(archive_)));
  const std::string out = dir_.Child("unzipped");
  ASSERT_TRUE(
      RunHostCommand("unzip -qq -P pinewood " + ShellQuote(archive_) + " -d " + ShellQuote(out)));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "unzipped" / "Users" / "a" / "file.exe"), files_[0].second);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "unzipped" / "docs" / Utf8Path(kResume)), "short text");
  // The empty member must extract as a regular zero-byte file rather than being skipped or
  // failing.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() / "unzipped" / "empty.dat"));
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "unzipped" / "empty.dat"), 0u);
  // A wrong password is refused.
  EXPECT_FALSE(
      RunHostCommand("unzip -qq -t -P oakwood " + ShellQuote(archive_) + " > /dev/null 2>&1"));
}

TEST_F(ArchivedBackupWriterTest, ExtractsWith7z) {
  SKIP_WITHOUT_HOST_TOOL("7z");
  const std::string out = dir_.Child("7z-out");
  // 7z takes the password and the output folder joined to -p and -o with no space; -y answers its
  // prompts.
  ASSERT_TRUE(RunHostCommand("7z x -y -ppinewood -o" + ShellQuote(out) + " " +
                             ShellQuote(archive_) + " > /dev/null"));
  EXPECT_EQ(ReadFileBytes(dir_.path() / "7z-out" / "Users" / "a" / "file.exe"), files_[0].second);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "7z-out" / "docs" / Utf8Path(kResume)), "short text");
  // 7z's test command with a wrong password must fail as well.
  EXPECT_FALSE(RunHostCommand("7z t -pwrongpass " + ShellQuote(archive_) + " > /dev/null 2>&1"));
}

// Calls the lower-level zip writer directly, with a different password and compression turned off.
TEST(WriteEncryptedZipTest, StoredMembersAndOtherPasswordsReadWithUnzip) {
  SKIP_WITHOUT_HOST_TOOL("unzip");
  TempDir dir;
  const std::string zip = dir.Child("other.zip");
  sample_store::ZipOptions options;
  options.password = "oakwood";
  options.deflate = false;
  ASSERT_TRUE(sample_store::WriteEncryptedZip(zip, {{"a/b.txt", "stored bytes"}}, options));
  EXPECT_TRUE(RunHostCommand("unzip -qq -t -P oakwood " + ShellQuote(zip)));
  // The password the archived backups use is refused here, so options.password is the one actually
  // applied.
  EXPECT_FALSE(RunHostCommand("unzip -qq -t -P pinewood " + ShellQuote(zip) + " > /dev/null 2>&1"));
  const std::string out = dir.Child("out.txt");
  ASSERT_TRUE(
      RunHostCommand("unzip -p -P oakwood " + ShellQuote(zip) + " a/b.txt > " + ShellQuote(out)));
  EXPECT_EQ(ReadFileBytes(Utf8Path(out)), "stored bytes");
}

}  // namespace
