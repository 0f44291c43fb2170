// Where a zip's offsets count from, found from its end records, on real archives and on archives
// with bytes in front, a comment, the zip64 end records, or damage.
#include "archive/zip_archive_start.h"

#include <gtest/gtest.h>

#include "archive/zip64_test_archive.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::ToZip64Form;
using testing_support::WriteFileBytes;

class ZipArchiveStartTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample_store::WriteEncryptedZip(dir_.Child("plain.zip"),
                                                {{"a.txt", "first"}, {"b.txt", "second"}}));
    zip_ = ReadFileBytes(dir_.path() / "plain.zip");
  }

  std::optional<std::uint64_t> StartOf(const std::string& bytes) {
    WriteFileBytes(dir_.path() / "t.zip", bytes);
    platform::File file;
    EXPECT_EQ(
        platform::OpenFile(dir_.Child("t.zip"), platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareRead, file),
        platform::kErrorSuccess);
    return archive::FindZipArchiveStart(file);
  }

  // `zip_` with an archive comment (its length goes into the end record).
  std::string WithComment(const std::string& comment) {
    std::string bytes = zip_;
    bytes[bytes.size() - 2] = static_cast<char>(comment.size() & 0xFF);
    bytes[bytes.size() - 1] = static_cast<char>(comment.size() >> 8);
    return bytes + comment;
  }

  TempDir dir_;
  std::string zip_;
};

TEST_F(ZipArchiveStartTest, PlainZipStartsAtTheFileStart) {
  EXPECT_EQ(StartOf(zip_), 0u);
  EXPECT_EQ(StartOf(ToZip64Form(zip_)), 0u);
  EXPECT_EQ(StartOf(WithComment("a comment")), 0u);
  EXPECT_EQ(StartOf(WithComment(std::string(0xFFFF - 22, 'c'))), 0u);
}

TEST_F(ZipArchiveStartTest, BytesInFrontMoveTheStart) {
  EXPECT_EQ(StartOf(std::string(1000, 'x') + zip_), 1000u);
  EXPECT_EQ(StartOf(std::string(70000, '\0') + zip_), 70000u);
}

TEST_F(ZipArchiveStartTest, DamagedEndRecordsGiveNothing) {
  EXPECT_EQ(StartOf(""), std::nullopt);
  EXPECT_EQ(StartOf(std::string(5000, 'G')), std::nullopt);
  // The end record cut short.
  EXPECT_EQ(StartOf(zip_.substr(0, zip_.size() - 4)), std::nullopt);
  // A central directory said to be longer than what comes before the end record.
  std::string tooLong = zip_;
  tooLong[tooLong.size() - 22 + 15] = '\x7F';
  EXPECT_EQ(StartOf(tooLong), std::nullopt);
  // The end record beyond the longest comment's reach.
  EXPECT_EQ(StartOf(WithComment(std::string(0xFFFF, 'c'))), std::nullopt);
}

// The zip64 form's end record holds only markers: its offsets are those of the zip64 end record,
// which is used only where its locator names it.
TEST_F(ZipArchiveStartTest, Zip64EndRecordIsReadOnlyWhereItsLocatorNamesIt) {
  const std::string bytes = ToZip64Form(zip_);
  const std::size_t locator = bytes.size() - 22 - 20;
  ASSERT_EQ(StartOf(bytes), 0u);
  std::string wrongPlace = bytes;
  ++wrongPlace[locator + 8];  // the zip64 end record's position, one byte off
  EXPECT_EQ(StartOf(wrongPlace), std::nullopt);
  std::string secondDisk = bytes;
  secondDisk[locator + 16] = 2;  // the archive spans two disks
  EXPECT_EQ(StartOf(secondDisk), std::nullopt);
  std::string wrongSignature = bytes;
  ++wrongSignature[locator - 56];
  EXPECT_EQ(StartOf(wrongSignature), std::nullopt);
}

}  // namespace
