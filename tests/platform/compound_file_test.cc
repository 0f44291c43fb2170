/*
 * Tests the compound-file writer and reader together. WriteCompoundFile builds a file from named
 * streams, OpenCompoundFile opens it, and the CompoundFile hands out CompoundStream objects by
 * name, which ReadAll drains in fixed-size pieces. The fixture's stream set has sizes just below,
 * at and above 4096 bytes, plus an empty stream and a large one, and each test writes it into its
 * own file before reading. Other tests cover case-insensitive names and rejection of files that
 * are not compound files. They also cover the file being held exclusively while open, the writer
 * replacing an existing file, and exchange with the gsf host tool when it is installed.
 */
#include "platform/compound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace platform {
namespace {

using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The whole stream, read in pieces of `piece` bytes; a short piece must be the
// last one.
std::string ReadAll(CompoundStream& stream, std::uint32_t piece) {
  std::string bytes;
  std::vector<char> buffer(piece);
  // Reading stops at the first piece shorter than asked. A 4096-byte stream read in pieces of 1000
  // comes back as 1000, 1000, 1000, 1000 and then 96. Read in pieces of 4096 it comes back as 4096
  // and then 0, so the loop also ends on an empty piece.
  for (;;) {
    std::uint32_t done = 0;
    EXPECT_EQ(stream.Read(buffer.data(), piece, done), kErrorSuccess);
    bytes.append(buffer.data(), done);
    if (done < piece) break;
  }
  // Starts at 1 rather than 0, so the check below proves that Read at the end of the stream really
  // reports zero bytes instead of leaving the value untouched.
  std::uint32_t after = 1;
  EXPECT_EQ(stream.Read(buffer.data(), piece, after), kErrorSuccess);
  EXPECT_EQ(after, 0u);
  return bytes;
}

class CompoundFileTest : public testing::Test {
 protected:
  // Streams on both sides of the small-stream threshold (4096 bytes).
  const std::vector<CompoundStreamData> streams_ = {
      {"Details", "[Details]\r\nNumberOfFiles=5\r\n"},
      {"File_0", ""},
      {"File_1", MixedBytes(4095, 1)},
      {"File_2", MixedBytes(4096, 2)},
      {"File_3", MixedBytes(4097, 3)},
      {"File_4", MixedBytes(70000, 4)},
  };
  // gtest builds a new fixture for every test, so each test gets its own TempDir.
  TempDir dir_;
};

TEST_F(CompoundFileTest, WrittenStreamsReadBackWithTheirSizes) {
  const std::string path = dir_.Child("round.bup");
  ASSERT_EQ(WriteCompoundFile(path, streams_), kErrorSuccess);
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(OpenCompoundFile(path, file), kErrorSuccess);
  for (const CompoundStreamData& data : streams_) {
    // Each stream is opened twice: once with pieces equal to the 4096 threshold, and once with
    // 1000-byte pieces that divide none of the stream sizes.
    for (std::uint32_t piece : {4096u, 1000u}) {
      std::unique_ptr<CompoundStream> stream;
      ASSERT_EQ(file->OpenStream(data.name, stream), kErrorSuccess) << data.name;
      // Starts at a value no stream has, so a Size call that never writes it fails the check.
      std::uint64_t size = 1234;
      ASSERT_EQ(stream->Size(size), kErrorSuccess);
      EXPECT_EQ(size, data.bytes.size()) << data.name;
      // Comparing with == inside EXPECT_TRUE means a mismatch reports only the name and piece
      // size, not up to 70000 bytes of contents.
      EXPECT_TRUE(ReadAll(*stream, piece) == data.bytes) << data.name << " in " << piece;
    }
  }
}

TEST_F(CompoundFileTest, ListsTheRootStreams) {
  const std::string path = dir_.Child("list.bup");
  ASSERT_EQ(WriteCompoundFile(path, streams_), kErrorSuccess);
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(OpenCompoundFile(path, file), kErrorSuccess);
  std::vector<std::string> names;
  ASSERT_EQ(file->StreamNames(names), kErrorSuccess);
  // Sorting means the test checks which names are listed, not the order StreamNames gives them in.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Details", "File_0", "File_1", "File_2", "File_3",
                                             "File_4"}));
}

TEST_F(CompoundFileTest, MissingStreamIsNotFound) {
  const std::string path = dir_.Child("missing.bup");
  ASSERT_EQ(WriteCompoundFile(path, {{"Details", "x"}}), kErrorSuccess);
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(OpenCompoundFile(path, file), kErrorSuccess);
  std::unique_ptr<CompoundStream> stream;
  EXPECT_EQ(file->OpenStream("File_0", stream), kErrorFileNotFound);
  // A failed open leaves the output pointer empty.
  EXPECT_FALSE(stream);
}

// Stream names compare without regard to case, as structured storage does.
TEST_F(CompoundFileTest, StreamNamesMatchWhateverTheirCase) {
  const std::string path = dir_.Child("case.bup");
  // The stored names differ in case from most of the spellings asked for below.
  ASSERT_EQ(WriteCompoundFile(path, {{"DETAILS", "upper"}, {"file_0", "lower"}}), kErrorSuccess);
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(OpenCompoundFile(path, file), kErrorSuccess);
  struct Case {
    const char* asked;
    const char* content;
  };
  for (const Case& c :
       {Case{"Details", "upper"}, Case{"details", "upper"}, Case{"DETAILS", "upper"},
        Case{"File_0", "lower"}, Case{"FILE_0", "lower"}}) {
    std::unique_ptr<CompoundStream> stream;
    ASSERT_EQ(file->OpenStream(c.asked, stream), kErrorSuccess) << c.asked;
    EXPECT_EQ(ReadAll(*stream, 4096), c.content) << c.asked;
  }
  // Equal apart from case means equal length too.
  std::unique_ptr<CompoundStream> stream;
  // "Detail" is one character short of a stored name and "File_00" is one character longer, so
  // neither may match.
  EXPECT_EQ(file->OpenStream("Detail", stream), kErrorFileNotFound);
  EXPECT_EQ(file->OpenStream("File_00", stream), kErrorFileNotFound);
}

TEST_F(CompoundFileTest, RefusesWhatIsNotACompoundFile) {
  std::unique_ptr<CompoundFile> file;
  EXPECT_EQ(OpenCompoundFile(dir_.Child("absent.bup"), file), kErrorFileNotFound);
  const std::string text = dir_.Child("text.bup");
  WriteFileBytes(text, "plain text, not a compound file");
  EXPECT_EQ(OpenCompoundFile(text, file), kErrorFileCorrupt);
  const std::string empty = dir_.Child("empty.bup");
  WriteFileBytes(empty, "");
  EXPECT_EQ(OpenCompoundFile(empty, file), kErrorFileCorrupt);
  // A compound file's signature followed by nothing usable.
  const std::string headerOnly = dir_.Child("header.bup");
  // Eight signature bytes plus 504 zeros make 512 bytes in all, with nothing usable after the
  // signature.
  WriteFileBytes(headerOnly,
                 std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  EXPECT_EQ(OpenCompoundFile(headerOnly, file), kErrorFileCorrupt);
  // A folder path must fail, but the exact error code is not pinned down.
  EXPECT_NE(OpenCompoundFile(dir_.path().string(), file), kErrorSuccess);
  // After every failed open above, the output pointer is still empty.
  EXPECT_FALSE(file);
}

TEST_F(CompoundFileTest, IsHeldShareExclusive) {
  const std::string path = dir_.Child("held.bup");
  ASSERT_EQ(WriteCompoundFile(path, streams_), kErrorSuccess);
  std::unique_ptr<CompoundFile> first;
  ASSERT_EQ(OpenCompoundFile(path, first), kErrorSuccess);
  std::unique_ptr<CompoundFile> second;
  const Win32Error refused = OpenCompoundFile(path, second);
  // Either a sharing violation or a lock violation counts as the refusal.
  EXPECT_TRUE(refused == kErrorSharingViolation || refused == kErrorLockViolation) << refused;
  // Destroying the first CompoundFile releases the file, so the second open now succeeds.
  first.reset();
  EXPECT_EQ(OpenCompoundFile(path, second), kErrorSuccess);
}

TEST_F(CompoundFileTest, WriterReplacesAnExistingFile) {
  const std::string path = dir_.Child("replace.bup");
  ASSERT_EQ(WriteCompoundFile(path, streams_), kErrorSuccess);
  ASSERT_EQ(WriteCompoundFile(path, {{"Only", "one"}}), kErrorSuccess);
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(OpenCompoundFile(path, file), kErrorSuccess);
  std::vector<std::string> names;
  ASSERT_EQ(file->StreamNames(names), kErrorSuccess);
  // Only the second write's stream is listed, so nothing of the first file survives.
  EXPECT_EQ(names, std::vector<std::string>{"Only"});
}

TEST_F(CompoundFileTest, WriterFailsWhereNoFileCanBeMade) {
  // The parent folder does not exist, so no file can be created there.
  const std::string path = (dir_.path() / "no such folder" / "x.bup").string();
  EXPECT_NE(WriteCompoundFile(path, streams_), kErrorSuccess);
  // The failed write leaves no partial file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CompoundFileTest, GsfListsAndExtractsWhatWasWritten) {
  // Skipped when the gsf tool is not installed on the host.
  SKIP_WITHOUT_HOST_TOOL("gsf");
  const std::string path = dir_.Child("tool.bup");
  ASSERT_EQ(WriteCompoundFile(path, streams_), kErrorSuccess);
  for (const CompoundStreamData& data : streams_) {
    // grep -w matches the name only as a whole word in gsf's listing.
    EXPECT_TRUE(testing_support::RunHostCommand("gsf list " + ShellQuote(path) + " | grep -qw " +
                                                ShellQuote(data.name)))
        << data.name;
    const std::string expected = dir_.Child(data.name + ".expected");
    WriteFileBytes(expected, data.bytes);
    // cmp -s succeeds only when the bytes gsf extracts equal the expected file exactly.
    EXPECT_TRUE(testing_support::RunHostCommand("gsf cat " + ShellQuote(path) + " " +
                                                ShellQuote(data.name) + " | cmp -s - " +
                                                ShellQuote(expected)))
        << data.name;
  }
}

TEST_F(CompoundFileTest, ReadsWhatGsfWrote) {
  SKIP_WITHOUT_HOST_TOOL("gsf");
  const std::filesystem::path parts = dir_.path() / "parts";
  std::filesystem::create_directory(parts);
  // Alpha, at 5000 bytes, is above the 4096 threshold, and Beta is below it.
  WriteFileBytes(parts / "Alpha", MixedBytes(5000, 7));
  WriteFileBytes(parts / "Beta", "short");
  const std::string path = dir_.Child("gsf.bup");
  // Running inside parts lets gsf take the bare file names Alpha and Beta, which are then opened
  // by name below.
  ASSERT_TRUE(testing_support::RunHostCommand("cd " + ShellQuote(parts.string()) +
                                              " && gsf createole " + ShellQuote(path) +
                                              " Alpha Beta >/dev/null 2>&1"));
  std::unique_ptr<CompoundFile> file;
  ASSERT_EQ(OpenCompoundFile(path, file), kErrorSuccess);
  std::unique_ptr<CompoundStream> stream;
  ASSERT_EQ(file->OpenStream("Alpha", stream), kErrorSuccess);
  EXPECT_TRUE(ReadAll(*stream, 4096) == MixedBytes(5000, 7));
  ASSERT_EQ(file->OpenStream("Beta", stream), kErrorSuccess);
  EXPECT_EQ(ReadAll(*stream, 4096), "short");
}

}  // namespace
}  // namespace platform
