// The digests of whole files, checked against openssl's where it is installed.
#include "archive/file_digests.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/digest_test_util.h"
#include "archive/md5.h"
#include "archive/sha256.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using archive::ComputeFileDigests;
using archive::DigestTexts;
using digest_testing::DigestInPieces;
using digest_testing::DigestWhole;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// Each char keeps the low byte of a 32-bit draw; seeding with the same value gives the same bytes
// on every run.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class FileDigestsTest : public testing::Test {
 protected:
  // Writes `bytes` to a file and opens it for reading.
  platform::File OpenWith(const std::string& bytes) {
    // The file is opened with read and write sharing, so openssl can read the same path while this
    // handle stays open.
    WriteFileBytes(Utf8Path(path_), bytes);
    platform::File file;
    EXPECT_EQ(platform::OpenFile(path_, platform::FileAccess::kRead,
                                 platform::FileDisposition::kOpenExisting,
                                 platform::kShareRead | platform::kShareWrite, file),
              platform::kErrorSuccess);
    return file;
  }

  // What `openssl dgst -<algorithm>` prints for the file: the hex digest before " *name".
  std::string OpensslDigest(const std::string& algorithm) {
    const std::string output = dir_.Child("openssl.out");
    // With -r openssl prints the hex digest, a space and then the name.
    EXPECT_TRUE(RunHostCommand("openssl dgst -" + algorithm + " -r " + ShellQuote(path_) + " > " +
                               ShellQuote(output)));
    const std::string text = ReadFileBytes(Utf8Path(output));
    // If the output has no space, find returns npos and the whole text is kept, which then fails
    // the length checks below.
    return text.substr(0, text.find(' '));
  }

  TempDir dir_;
  std::string path_ = dir_.Child("restored.bin");
};

// The same bytes through openssl, through ComputeFileDigests, and fed to the digest classes whole
// and in random pieces (SHA-256 on both transforms).
TEST_F(FileDigestsTest, MatchesOpensslOnFilesAroundTheBlockBoundaries) {
  SKIP_WITHOUT_HOST_TOOL("openssl");
  // This generator only draws piece lengths, apart from the per-size seeds of RandomBytes.
  std::mt19937 random(3);
  // MD5 and SHA-256 pad with at least 9 bytes per 64-byte block, so 55 bytes still fit one final
  // block and 56 spill into a second; the other sizes sit at and around 64 and 4096 bytes and past
  // one mebibyte.
  for (std::size_t size : {0, 1, 55, 56, 63, 64, 65, 4095, 4096, 4097, 1024 * 1024 + 3}) {
    // Seeding by size gives each length its own bytes that repeat from run to run.
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    platform::File file = OpenWith(bytes);
    const std::string md5 = OpensslDigest("md5");
    const std::string sha256 = OpensslDigest("sha256");
    // 32 hex digits are the 128 bits of MD5 and 64 are the 256 bits of SHA-256.
    ASSERT_EQ(md5.size(), 32u);
    ASSERT_EQ(sha256.size(), 64u);

    DigestTexts texts;
    ComputeFileDigests(texts, file);
    // openssl prints a digest for an empty file, yet ComputeFileDigests leaves both texts empty
    // for one.
    EXPECT_EQ(texts.md5, size == 0 ? "" : md5) << size;
    EXPECT_EQ(texts.sha256, size == 0 ? "" : sha256) << size;

    std::vector<std::size_t> pieces;
    // Forty lengths from 1 to 200 bytes each.
    for (int i = 0; i < 40; ++i) pieces.push_back(random() % 200 + 1);
    archive::CMD5 ourMd5;
    EXPECT_EQ(DigestWhole(ourMd5, bytes), md5) << size;
    EXPECT_EQ(DigestInPieces(ourMd5, bytes, pieces), md5) << size;
    // Both engines must give the same SHA-256, whole or in pieces.
    for (auto engine : {archive::Sha256Engine::kPortable, archive::Sha256Engine::kFastest}) {
      archive::SHA256 ourSha256(engine);
      EXPECT_EQ(DigestWhole(ourSha256, bytes), sha256) << size;
      EXPECT_EQ(DigestInPieces(ourSha256, bytes, pieces), sha256) << size;
    }
  }
}

TEST_F(FileDigestsTest, WritesLowerCaseHexOfTheWholeFile) {
  platform::File file = OpenWith("abc");
  DigestTexts texts;
  ComputeFileDigests(texts, file);
  // These are the known digests of the three bytes abc, in lower case.
  EXPECT_EQ(texts.md5, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(texts.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(FileDigestsTest, ReadsFromTheStartWhereverThePointerStands) {
  platform::File file = OpenWith("abc");
  std::int64_t position = 0;
  // The pointer is moved to offset 2, yet the digest below is still that of all three bytes.
  ASSERT_EQ(file.Seek(2, platform::SeekOrigin::kBegin, position), platform::kErrorSuccess);
  DigestTexts texts;
  ComputeFileDigests(texts, file);
  EXPECT_EQ(texts.md5, "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(FileDigestsTest, AnyReadSizeGivesTheSameTexts) {
  const std::string bytes = RandomBytes(100000, 9);
  platform::File file = OpenWith(bytes);
  DigestTexts expected;
  // The same open file is digested again for each read size, which works because each call starts
  // at offset 0.
  ComputeFileDigests(expected, file);
  for (std::size_t readSize : {1, 7, 64, 4096, 1024 * 1024}) {
    DigestTexts texts;
    // Read sizes of 1 and 7 bytes cut across block boundaries, and 1 MiB is larger than the whole
    // 100000-byte file.
    archive::file_digests_internal::ComputeFileDigestsWithReadSize(texts, file, readSize);
    EXPECT_EQ(texts.md5, expected.md5) << readSize;
    EXPECT_EQ(texts.sha256, expected.sha256) << readSize;
  }
}

TEST_F(FileDigestsTest, AnEmptyFileLeavesBothTextsAsTheyWere) {
  platform::File file = OpenWith("");
  // Both texts hold earlier values to show that nothing overwrites them.
  DigestTexts texts{"before", "before too"};
  ComputeFileDigests(texts, file);
  EXPECT_EQ(texts.md5, "before");
  EXPECT_EQ(texts.sha256, "before too");
}

TEST_F(FileDigestsTest, AFileThatCannotBeReadLeavesBothTextsAsTheyWere) {
  WriteFileBytes(Utf8Path(path_), "content");
  // Opened for writing only: the size query works, every read fails.
  platform::File file;
  ASSERT_EQ(platform::OpenFile(path_, platform::FileAccess::kWrite,
                               platform::FileDisposition::kOpenExisting,
                               platform::kShareRead | platform::kShareWrite, file),
            platform::kErrorSuccess);
  // The texts start empty, so the check is that no digest was written.
  DigestTexts texts;
  ComputeFileDigests(texts, file);
  EXPECT_EQ(texts.md5, "");
  EXPECT_EQ(texts.sha256, "");
}

TEST_F(FileDigestsTest, AClosedFileLeavesBothTextsAsTheyWere) {
  // A default File was never opened.
  platform::File file;
  DigestTexts texts;
  ComputeFileDigests(texts, file);
  EXPECT_EQ(texts.md5, "");
  EXPECT_EQ(texts.sha256, "");
}

}  // namespace
