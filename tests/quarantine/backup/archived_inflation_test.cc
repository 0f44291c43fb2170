// A member whose deflated data inflates to far more than the size its headers declare (a "zip
// bomb"): the reader stops at the declared size and fails, in pieces of bounded size, and the
// restore leaves nothing behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/file_writer.h"
#include "quarantine/backup/archived_backup.h"
#include "quarantine/backup/restore_files.h"
#include "quarantine/backup/restore_test_fixture.h"

namespace quarantine {
namespace {

using restore_testing::FileRowFields;
using restore_testing::Listing;
using restore_testing::MakeFileRows;
using restore_testing::RestoreFilesTest;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

constexpr std::uint64_t kInflatedSize = 64ull << 20;  // what the data really inflates to
constexpr char kMemberName[] = "data/bomb.bin";

// `inflated` zero bytes, raw-deflated in pieces (the whole never exists in memory).
std::string DeflatedZeros(std::uint64_t inflated) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::vector<Bytef> zeros(1 << 20, 0);
  std::vector<Bytef> out(1 << 16);
  std::string deflated;
  std::uint64_t left = inflated;
  int status = Z_OK;
  do {
    const auto take = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = take;
    left -= take;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, flush);
      deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (left > 0);
  EXPECT_EQ(status, Z_STREAM_END);
  deflateEnd(&stream);
  return deflated;
}

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A zip of one unencrypted deflated member whose headers declare `declaredSize` bytes (and the
// CRC-32 of that many zero bytes) for data that inflates to `kInflatedSize`.
std::string BombZip(std::uint32_t declaredSize, const std::string& deflated) {
  const std::vector<Bytef> zeros(1 << 20, 0);
  uLong crc = crc32(0, Z_NULL, 0);
  for (std::uint32_t left = declaredSize; left > 0;) {
    const auto take = static_cast<uInt>(std::min<std::size_t>(left, zeros.size()));
    crc = crc32(crc, zeros.data(), take);
    left -= take;
  }
  const std::string name = kMemberName;
  const auto fields = [&](std::string& out) {
    Put16(out, 20);          // version needed
    Put16(out, 0);           // flags
    Put16(out, Z_DEFLATED);  // method
    Put16(out, 0);           // time
    Put16(out, 0x5021);      // date
    Put32(out, static_cast<std::uint32_t>(crc));
    Put32(out, static_cast<std::uint32_t>(deflated.size()));
    Put32(out, declaredSize);
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);  // extra field length
  };
  std::string zip;
  Put32(zip, 0x04034b50);
  fields(zip);
  zip += name;
  zip += deflated;
  const auto directory = static_cast<std::uint32_t>(zip.size());
  Put32(zip, 0x02014b50);
  Put16(zip, 20);  // version made by
  fields(zip);
  Put16(zip, 0);  // comment length
  Put16(zip, 0);  // disk
  Put16(zip, 0);  // internal attributes
  Put32(zip, 0);  // external attributes
  Put32(zip, 0);  // local header offset
  zip += name;
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, directorySize);
  Put32(zip, directory);
  Put16(zip, 0);
  return zip;
}

// Counts what it is given without keeping it.
class CountingSink final : public archive::FileWriter {
 public:
  bool Open() override { return true; }
  void Close() override {}
  bool Write(const void*, std::uint32_t size) override {
    total += size;
    largestPiece = std::max<std::uint64_t>(largestPiece, size);
    return true;
  }
  std::uint64_t total = 0;
  std::uint64_t largestPiece = 0;
};

class ArchivedInflationTest : public RestoreFilesTest {
 protected:
  static void SetUpTestSuite() { deflated_ = new std::string(DeflatedZeros(kInflatedSize)); }
  static void TearDownTestSuite() {
    delete deflated_;
    deflated_ = nullptr;
  }

  std::string WriteBomb(std::uint32_t declaredSize) {
    const std::string path = store_.Child("bomb.zip");
    WriteFileBytes(Utf8Path(path), BombZip(declaredSize, *deflated_));
    return path;
  }

  static std::string* deflated_;
};
std::string* ArchivedInflationTest::deflated_ = nullptr;

TEST_F(ArchivedInflationTest, TheDataIsFarLargerThanItsHeadersSay) {
  // The fixture itself: a small file for a quarter of a gigabyte of data.
  EXPECT_LT(deflated_->size(), kInflatedSize / 500);
}

TEST_F(ArchivedInflationTest, ReaderStopsAtTheDeclaredSizeAndFails) {
  for (const std::uint32_t declared : {0u, 1000u, 100000u}) {
    SCOPED_TRACE(declared);
    const std::string zip = WriteBomb(declared);
    CountingSink sink;
    EXPECT_FALSE(CopyFromZIPFile(zip, kMemberName, sink));
    EXPECT_LE(sink.total, declared);
    EXPECT_LE(sink.largestPiece, 32768u);
  }
}

TEST_F(ArchivedInflationTest, RestoreFailsAndLeavesNothingBehind) {
  const std::string zip = WriteBomb(1000);
  const std::string original = "C:\\data\\bomb.bin";
  EXPECT_EQ(Restore(MakeFileRows({FileRowFields{original, zip}})), kRestoreFailed);
  EXPECT_TRUE(Listing(Utf8Path(dest())).empty());
  EXPECT_EQ(count_, 0u);
  const std::vector<std::string> log = LoggedMessages();
  for (const std::string& line : std::vector<std::string>{
           "Failed to CopyFromZIPFile", "QuarManager::RestoreFiles, RestoreFileToStream failed",
           "Failed to (retVal 17) restore file to : " + At("bomb.bin") + ": "}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

// A direct extraction whose writes fail (a full disk): the member is then not collected in memory
// when it is larger than the memory restore takes, however honest its size.
class FullDiskSink final : public ConfinedFileWriter {
 public:
  using ConfinedFileWriter::ConfinedFileWriter;
  bool Write(const void*, std::uint32_t) override { return false; }
};

TEST_F(ArchivedInflationTest, LargeMemberIsNotCollectedInMemoryAfterTheDirectWayFailed) {
  const std::string zip = WriteBomb(static_cast<std::uint32_t>(kInflatedSize));  // honest size
  CountingSink whole;
  ASSERT_TRUE(CopyFromZIPFile(zip, kMemberName, whole));
  ASSERT_EQ(whole.total, kInflatedSize);

  RestoreSeams seams;
  seams.directSink = [](const std::string& destination) {
    return std::make_unique<FullDiskSink>(destination);
  };
  EXPECT_EQ(Restore(MakeFileRows({FileRowFields{"C:\\data\\bomb.bin", zip}}), seams),
            kRestoreFailed);
  EXPECT_TRUE(Listing(Utf8Path(dest())).empty());
  const std::vector<std::string> log = LoggedMessages();
  for (const std::string& line : std::vector<std::string>{
           "Failed to CopyFromZIPFile", "QuarManager::RestoreFiles, RestoreFileToStream failed"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

}  // namespace
}  // namespace quarantine
