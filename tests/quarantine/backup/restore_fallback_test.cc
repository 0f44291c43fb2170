// The restore's second way for archived files (extraction into memory), the attributes it gives,
// its counting and its status, and RestoreFileToStream.
#include <gtest/gtest.h>

#include <span>

#include "archive/memory_stream.h"
#include "quarantine/backup/restore_files.h"
#include "quarantine/backup/restore_test_fixture.h"
#include "support/test_bytes.h"

namespace quarantine {
namespace {

using restore_testing::DestinationLines;
using restore_testing::Exit;
using restore_testing::Failed;
using restore_testing::FileRowFields;
using restore_testing::IsReadOnly;
using restore_testing::JoinDestinationLines;
using restore_testing::kArchived;
using restore_testing::kEnter;
using restore_testing::kHasLinks;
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

// A direct extraction that fails: after `goodWrites` pieces (having made the file), or at Open.
class FailingSink final : public ConfinedFileWriter {
 public:
  FailingSink(std::string path, int goodWrites, bool failOpen)
      : ConfinedFileWriter(std::move(path)), goodWrites_(goodWrites), failOpen_(failOpen) {}
  // The && stops before the base Open when failOpen is set, so no file is ever created in that
  // mode.
  bool Open() override { return !failOpen_ && ConfinedFileWriter::Open(); }
  bool Write(const void* data, std::uint32_t size) override {
    // Post-decrement: with goodWrites 1 the first piece is written and the second fails; with 0
    // the very first Write fails.
    if (goodWrites_-- <= 0) {
      platform::PathInfo info;
      // Records whether the destination already holds bytes at the moment of failure, so the test
      // can prove a partial file existed before the fallback ran.
      partialSeen = platform::GetPathInfo(path(), info) == 0 && info.size > 0;
      return false;
    }
    return ConfinedFileWriter::Write(data, size);
  }
  // Static so the test can read it after the restore has destroyed the sink; the test resets it
  // before each use.
  static inline bool partialSeen = false;

 private:
  int goodWrites_;
  bool failOpen_;
};

RestoreSeams FailingDirectExtraction(int goodWrites, bool failOpen = false) {
  RestoreSeams seams;
  // Captured by value, so each sink the restore creates starts with the full goodWrites count.
  seams.directSink = [=](const std::string& destination) -> std::unique_ptr<ConfinedFileWriter> {
    return std::make_unique<FailingSink>(destination, goodWrites, failOpen);
  };
  return seams;
}

TEST_F(RestoreFilesTest, FailedDirectExtractionLeavesNoPartialFileForTheFallback) {
  const std::string content = MixedBytes(100000, 7);  // four pieces of at most 32768
  const std::string zip = Zip({{"C:\\d\\big.bin", content}});
  FailingSink::partialSeen = false;
  // 100000 bytes in pieces of at most 32768 is 32768 + 32768 + 32768 + 1696; one good write lets
  // the first piece land, the second fails, and the row still ends with status 0 through the
  // fallback.
  EXPECT_EQ(Restore(MakeFileRows({{"C:\\d\\big.bin", zip}}), FailingDirectExtraction(1)), 0u);
  EXPECT_TRUE(FailingSink::partialSeen);  // the direct extraction had written a part
  const std::string restored = Bytes("big.bin");
  EXPECT_EQ(restored.size(), content.size());
  EXPECT_TRUE(restored == content);
  EXPECT_EQ(count_, 1u);
  // The log shows the direct failure line followed by a plain Restored line, with no failure for
  // the row itself.
  EXPECT_EQ(
      JoinDestinationLines(LoggedMessages()),
      (std::vector<std::string>{kEnter, DestinationLines("C:\\d\\big.bin", At("big.bin")), kNoLinks,
                                "Failed to CopyFromZIPFile", Restored(At("big.bin")), Exit(0)}));
}

TEST_F(RestoreFilesTest, FallbackAfterAFailedCreateWritesTheFileWithItsAttributes) {
  const std::string zip = Zip({{"C:\\d\\ro.bin", "read-only bytes"}, {"C:\\d\\empty", ""}});
  const FileRows rows =
      MakeFileRows({{"C:\\d\\ro.bin", zip, kArchived, 0, SqlValue::FromInteger(33)},
                    {"C:\\d\\empty", zip, kArchived, 1}});
  // Open fails before any file is made, so both rows are written only by the fallback, the
  // read-only attribute 33 included.
  EXPECT_EQ(Restore(rows, FailingDirectExtraction(0, true)), 0u);
  EXPECT_EQ(Bytes("ro.bin"), "read-only bytes");
  EXPECT_TRUE(IsReadOnly(At("ro.bin")));
  // An empty file is written too: there is simply nothing to write.
  EXPECT_TRUE(fs::exists(Utf8Path(At("empty"))));
  EXPECT_EQ(Bytes("empty"), "");
  EXPECT_EQ(count_, 2u);
  // Clears read-only so the fixture can remove the file afterwards.
  ASSERT_EQ(platform::SetReadOnly(At("ro.bin"), false), 0u);
}

TEST_F(RestoreFilesTest, FallbackNeverRemovesAFileTheDirectExtractionDidNotMake) {
  const std::string zip = Zip({{"C:\\d\\raced.txt", "theirs"}});
  RestoreSeams seams;
  // Someone else takes the name between the check and the direct extraction's create.
  seams.directSink = [](const std::string& destination) -> std::unique_ptr<ConfinedFileWriter> {
    WriteFileBytes(Utf8Path(destination), "someone else's");
    return std::make_unique<ConfinedFileWriter>(destination);
  };
  EXPECT_EQ(Restore(MakeFileRows({{"C:\\d\\raced.txt", zip}}), seams), kRestoreFailed);
  // The stranger's bytes survive, so neither way replaced or removed a file the restore did not
  // make.
  EXPECT_EQ(Bytes("raced.txt"), "someone else's");
  EXPECT_EQ(
      JoinDestinationLines(LoggedMessages()),
      (std::vector<std::string>{kEnter, DestinationLines("C:\\d\\raced.txt", At("raced.txt")),
                                kNoLinks, "Failed to CopyFromZIPFile",
                                "QuarManager::RestoreFiles, CreateFile failed, GetLastError() : 80",
                                Failed(kRestoreFailed, At("raced.txt")), Exit(kRestoreFailed)}));
}

// Three rows fail both ways for different reasons: wrong password, missing zip, and a member
// absent from a good zip.
TEST_F(RestoreFilesTest, BothWaysFailingLeaveNothingBehind) {
  sample_store::ZipOptions otherPassword;
  otherPassword.password = "elsewise";
  const std::string wrongPassword =
      Zip({{"C:\\d\\locked.bin", MixedBytes(70000)}}, {}, "locked.zip", otherPassword);
  const std::string missing = store_.Child("missing.zip");
  const std::string zip = Zip({{"C:\\d\\present.bin", "x"}});
  const FileRows rows = MakeFileRows({{"C:\\d\\locked.bin", wrongPassword},
                                      {"C:\\d\\gone.bin", missing},
                                      {"C:\\d\\absent.bin", zip}});  // no such member
  EXPECT_EQ(Restore(rows), kRestoreFailed);
  EXPECT_TRUE(fs::is_empty(Utf8Path(dest())));
  EXPECT_EQ(count_, 0u);
  const std::vector<std::string> log = JoinDestinationLines(LoggedMessages());
  // Enter and exit plus five lines per row: destination, no links, direct failure, fallback
  // failure and the row's Failed line.
  ASSERT_EQ(log.size(), 2 + 3 * 5u);
  for (std::size_t row = 0; row < 3; ++row) {
    EXPECT_EQ(log[2 + row * 5], kNoLinks);
    EXPECT_EQ(log[3 + row * 5], "Failed to CopyFromZIPFile");
    EXPECT_EQ(log[4 + row * 5], "QuarManager::RestoreFiles, RestoreFileToStream failed");
  }
  // Index 5 is the fifth line of row 0, its closing Failed line.
  EXPECT_EQ(log[5], Failed(kRestoreFailed, At("locked.bin")));
}

struct AttributeCase {
  const char* name;
  SqlValue attribute;
  bool readOnly;
};

// Each file's content is its own name, so Bytes checks that every row read its own member;
// attributes 33 and 1 make the file read-only, 32, 128, 0xFFFFFFFF and null leave it writable.
TEST_F(RestoreFilesTest, AttributeRuleOnArchivedFiles) {
  const AttributeCase cases[] = {
      {"ro-and-archive", SqlValue::FromInteger(33), true},
      {"ro", SqlValue::FromInteger(1), true},
      {"archive", SqlValue::FromInteger(32), false},
      {"normal", SqlValue::FromInteger(128), false},
      {"invalid", SqlValue::FromInteger(0xFFFFFFFFLL), false},
      {"null", SqlValue(), false},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const AttributeCase& c : cases) files.emplace_back(std::string("C:\\d\\") + c.name, c.name);
  const std::string zip = Zip(files);
  std::vector<FileRowFields> fileRows;
  for (const AttributeCase& c : cases) {
    fileRows.push_back({std::string("C:\\d\\") + c.name, zip, kArchived, 0, c.attribute});
  }
  EXPECT_EQ(Restore(MakeFileRows(fileRows)), 0u);
  for (const AttributeCase& c : cases) {
    EXPECT_EQ(IsReadOnly(At(c.name)), c.readOnly) << c.name;
    EXPECT_EQ(Bytes(c.name), c.name);
    (void)platform::SetReadOnly(At(c.name), false);
  }
  EXPECT_EQ(count_, std::size(cases));
}

TEST_F(RestoreFilesTest, LegacyFilesKeepTheirOwnAttributes) {
  const std::string bup = Bup({{"data", false}});
  // Attribute 33 on a legacy row is not applied: the file stays writable.
  EXPECT_EQ(Restore(MakeFileRows({{"C:\\d\\f.bin", bup, kLegacy, 0, SqlValue::FromInteger(33)}})),
            0u);
  EXPECT_FALSE(IsReadOnly(At("f.bin")));
}

TEST_F(RestoreFilesTest, ArchivedFilesNeedTheDestinationFolderLegacyOnesMakeIt) {
  const std::string zip = Zip({{"C:\\d\\a.bin", "a"}});
  const std::string bup = Bup({{"b", false}});
  const std::string missing = platform::JoinHostPath(dest(), "sub");
  std::uint32_t count = 0;
  // The destination folder does not exist; the archived row fails and the folder is not made.
  EXPECT_EQ(RestoreFiles(nullptr, MakeFileRows({{"C:\\d\\a.bin", zip}}), missing, count),
            kRestoreFailed);
  const std::vector<std::string> log = LoggedMessages();
  // Log index 3 is the failed attribute read of the folder and index 4 the has-links line, before
  // the row fails.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_TRUE(log[3].starts_with("Failed to read attributes of " + missing + ". Error: "))
      << log[3];
  EXPECT_EQ(log[4], kHasLinks);
  EXPECT_FALSE(fs::exists(Utf8Path(missing)));

  // The same missing folder with a legacy row is created and the file restored, so count goes from
  // 0 to 1.
  EXPECT_EQ(RestoreFiles(nullptr, MakeFileRows({{"C:\\d\\b.bin", bup, kLegacy}}), missing, count),
            0u);
  EXPECT_EQ(ReadFileBytes(Utf8Path(platform::JoinHostPath(missing, "b.bin"))), "b");
  EXPECT_EQ(count, 1u);
}

// Count starts at the caller's 7 and only grows per restored file; the return value is the last
// row's status, not the worst.
TEST_F(RestoreFilesTest, CountsOnFromTheCallersValueAndReturnsTheLastStatus) {
  const std::string zip = Zip({{"C:\\d\\one", "1"}, {"C:\\d\\two", "2"}});
  const FileRows okThenFailed = MakeFileRows({{"C:\\d\\one", zip}, {"C:\\d\\missing-member", zip}});
  const FileRows failedThenOk = MakeFileRows({{"relative", zip}, {"C:\\d\\two", zip}});
  std::uint32_t count = 7;
  EXPECT_EQ(RestoreFiles(nullptr, okThenFailed, dest(), count), kRestoreFailed);
  EXPECT_EQ(count, 8u);
  // A failed first row is followed by a restored one, so the status is 0 and count reaches 9.
  EXPECT_EQ(RestoreFiles(nullptr, failedThenOk, dest(), count), 0u);
  EXPECT_EQ(count, 9u);
  EXPECT_EQ(Listing(Utf8Path(dest())), (std::set<std::string>{"one", "two"}));
}

TEST(RestoreFileToStreamTest, ExtractsArchivedFilesOnly) {
  testing_support::TempDir dir;
  const std::string content = MixedBytes(40000, 9);
  const std::string zip = dir.Child("item.zip");
  ASSERT_TRUE(
      sample_store::WriteEncryptedZip(zip, {{"Users/a/file.exe", content}, {"Users/a/empty", ""}}));
  // Row 0 differs from the member only in letter case and still extracts; row 6 lies one past the
  // end of the six rows.
  const FileRows rows = MakeFileRows({{"C:\\Users\\A\\FILE.EXE", zip, kArchived},
                                      {"C:\\Users\\a\\empty", zip, kArchived},
                                      {"C:\\Users\\a\\file.exe", zip, kLegacy},
                                      {"file.exe", zip, kArchived},
                                      {"C:\\Users\\a\\none", zip, kArchived},
                                      {"C:\\Users\\a\\file.exe", dir.Child("no.zip"), kArchived}});
  const struct {
    std::size_t row;
    std::uint32_t status;
    std::string bytes;
  } cases[] = {{0, 0, content}, {1, 0, ""},  {2, 17, ""}, {3, 17, ""},
               {4, 17, ""},     {5, 17, ""}, {6, 17, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // A bogus non-null pointer proves the function writes nullptr on failure instead of leaving
    // the out value alone.
    archive::IStream* stream = reinterpret_cast<archive::IStream*>(&dir);  // must be overwritten
    EXPECT_EQ(RestoreFileToStream(rows, c.row, &stream), c.status);
    if (c.status != 0) {
      EXPECT_EQ(stream, nullptr);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    std::span<const std::uint8_t> bytes;
    ASSERT_EQ(archive::GetMemoryStreamBytes(stream, &bytes), archive::kSOk);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == c.bytes);
    // Release returning 0 shows the caller held the only reference.
    EXPECT_EQ(stream->Release(), 0u);  // the caller held the only reference
  }
  // A null out pointer is refused with kRestoreFailed.
  EXPECT_EQ(RestoreFileToStream(rows, 0, nullptr), kRestoreFailed);
}

}  // namespace
}  // namespace quarantine
