// Members of every size around the deflate block edges, streams that misbehave, and the size of
// the parallel deflate against one zlib stream.
#include "archive/archive_packer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <optional>

#include "archive/pack_folder.h"
#include "archive/pack_test_support.h"
#include "archive/ref_counted.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using pack_test::ReadAllMembers;
using pack_test::ReadMemberFacts;
using testing_support::MixedBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// The password the archives are read back with; the unzip command in ReadsBackWhole repeats it
// literally.
constexpr char kPassword[] = "pinewood";
constexpr std::size_t kBlock = archive::kPackBlockSize;

// A stream over bytes in memory that can change its data once it was read to the end (as a file
// written to between the two passes), fail its statistics, or fail reads after some bytes.
class TestStream final : public archive::RefCounted<archive::IStream> {
 public:
  // statSize, when given, is what Stat reports in place of the data's real size, which lets a test
  // claim a size far beyond the bytes held.
  static archive::ComRef<archive::IStream> Make(std::string data, std::string changed = {},
                                                bool failStat = false,
                                                std::optional<std::uint64_t> statSize = {}) {
    auto* stream = new TestStream(std::move(data), std::move(changed), failStat);
    stream->statSize_ = statSize;
    return archive::ComRef<archive::IStream>(stream);
  }

  archive::HResult QueryInterface(const archive::Guid& iid, void** object) override {
    return archive::QueryStreamInterface(this, iid, object);
  }
  // The copy is clamped to what is left, so a read at the end returns zero bytes with success.
  archive::HResult Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    const std::size_t n = std::min<std::size_t>(count, data_.size() - position_);
    std::copy_n(data_.data() + position_, n, static_cast<char*>(buffer));
    position_ += n;
    *read = static_cast<std::uint32_t>(n);
    // The first zero-byte read swaps in the changed data without moving the position, so a reader
    // that seeks back to the start then sees the second version.
    if (n == 0 && !changed_.empty()) {  // the end of the first pass
      data_ = changed_;
      changed_.clear();
    }
    return archive::kSOk;
  }
  archive::HResult Write(const void*, std::uint32_t, std::uint32_t*) override {
    return archive::kENotImpl;
  }
  archive::HResult Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override {
    // Only seeks from the start are served; any other origin fails, so the code under test must
    // rewind by absolute position.
    if (origin != archive::kStreamSeekSet) return archive::kENotImpl;
    position_ = static_cast<std::size_t>(move);
    if (position != nullptr) *position = position_;
    return archive::kSOk;
  }
  archive::HResult SetSize(std::uint64_t) override { return archive::kENotImpl; }
  archive::HResult CopyTo(archive::IStream*, std::uint64_t, std::uint64_t*,
                          std::uint64_t*) override {
    return archive::kENotImpl;
  }
  archive::HResult Commit(std::uint32_t) override { return archive::kENotImpl; }
  archive::HResult Revert() override { return archive::kENotImpl; }
  archive::HResult LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override {
    return archive::kENotImpl;
  }
  archive::HResult UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override {
    return archive::kENotImpl;
  }
  archive::HResult Stat(archive::StreamStat* stat, std::uint32_t) override {
    if (failStat_) return archive::kEFail;
    // Without statSize_ the size follows whatever data is current, so after the swap it reports
    // the changed data's length.
    stat->size = statSize_.value_or(data_.size());
    stat->mtime = 132682260310000000ULL;  // 2021-06-15 10:20:31 UTC
    return archive::kSOk;
  }
  archive::HResult Clone(archive::IStream**) override { return archive::kENotImpl; }

 private:
  TestStream(std::string data, std::string changed, bool failStat)
      : data_(std::move(data)), changed_(std::move(changed)), failStat_(failStat) {}

  std::string data_;
  std::string changed_;
  bool failStat_;
  std::optional<std::uint64_t> statSize_;  // what Stat reports instead of the data's size
  std::size_t position_ = 0;
};

struct SizeCase {
  const char* name;
  std::size_t size;
};

class PackedMemberSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PackedMemberSizeTest, ReadsBackWhole) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  const std::string data = MixedBytes(GetParam().size, 3);
  auto stream = TestStream::Make(data);
  ASSERT_TRUE(archive::AddStreamToArchive(stream.get(), "member.bin", archivePath));
  EXPECT_EQ(ReadAllMembers(archivePath, kPassword),
            (std::map<std::string, std::string>{{"member.bin", data}}));
  const auto facts = ReadMemberFacts(archivePath);
  ASSERT_EQ(facts.count("member.bin"), 1u);
  // The DOS form of the stream's mtime: the date half holds the year counted from 1980 from bit 9
  // up, the month from bit 5 and the day in the low bits; the time half holds hours from bit 11,
  // minutes from bit 5 and seconds in two-second units, so 31 seconds are stored as 15.
  EXPECT_EQ(facts.at("member.bin").dosDate,
            (41u << 9 | 6u << 5 | 15u) << 16 | 10u << 11 | 20u << 5 | 15u);
  // Where unzip is missing the external check is skipped and the test still passes.
  if (testing_support::HostToolAvailable("unzip")) {
    EXPECT_TRUE(RunHostCommand("unzip -qq -t -P pinewood " + ShellQuote(archivePath)));
  }
}

// The sizes sit on both sides of each block edge: nothing, a single byte, one read piece, a block
// less one, exactly one, one more, whole multiples, and many blocks with a ragged tail.
INSTANTIATE_TEST_SUITE_P(Sizes, PackedMemberSizeTest,
                         testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneByte", 1},
                                         SizeCase{"OneReadPiece", archive::kPackReadSize},
                                         SizeCase{"OneBlockLessOne", kBlock - 1},
                                         SizeCase{"ExactlyOneBlock", kBlock},
                                         SizeCase{"OneBlockAndOneByte", kBlock + 1},
                                         SizeCase{"ExactlyThreeBlocks", 3 * kBlock},
                                         SizeCase{"ManyBlocks", 40 * kBlock + 4321}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchivePackerTest, DataThatChangedBetweenThePassesFailsTheMember) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  // Both passes have the same length and differ only in the byte at 200000, so the packer must
  // notice changed content, not just a changed size.
  std::string changed = MixedBytes(300000, 1);
  changed[200000] ^= 0x55;
  auto stream = TestStream::Make(MixedBytes(300000, 1), changed);
  EXPECT_FALSE(archive::AddStreamToArchive(stream.get(), "m.bin", archivePath));
}

TEST(ArchivePackerTest, StatisticsThatCannotBeReadFailTheMemberAndCreateNoArchive) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  // Stat fails before any data is read, and no archive file may be left behind.
  auto stream = TestStream::Make("data", {}, true);
  EXPECT_FALSE(archive::AddStreamToArchive(stream.get(), "m.bin", archivePath));
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(archivePath)));
}

TEST(ArchivePackerTest, AFailedMemberLeavesTheOthersReadable) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  archive::ArchivePacker packer(archivePath);
  auto good1 = TestStream::Make(MixedBytes(250000, 4));
  // The second version is one byte longer than the first.
  auto bad = TestStream::Make(MixedBytes(250000, 5), MixedBytes(250001, 5));
  auto good2 = TestStream::Make("tail");
  EXPECT_TRUE(packer.AddStream(good1.get(), "good1"));
  // AddStream still reports success for the changing stream; the failure surfaces only at Finish,
  // and the members around it stay intact.
  EXPECT_TRUE(packer.AddStream(bad.get(), "bad"));
  EXPECT_TRUE(packer.AddStream(good2.get(), "good2"));
  EXPECT_FALSE(packer.Finish());
  const auto members = ReadAllMembers(archivePath, kPassword);
  EXPECT_EQ(members.at("good1"), MixedBytes(250000, 4));
  EXPECT_EQ(members.at("good2"), "tail");
  // ReadAllMembers reports a member it cannot read back as "<unreadable>".
  EXPECT_EQ(members.at("bad"), "<unreadable>");
}

TEST(ArchivePackerTest, AnArchiveThatCannotBeCreatedFailsTheMember) {
  TempDir dir;
  // The parent folder does not exist, so the archive cannot be created.
  const std::string archivePath = dir.Child("no_such_folder") + "/out.zip";
  auto stream = TestStream::Make(MixedBytes(200000));
  EXPECT_FALSE(archive::AddStreamToArchive(stream.get(), "m.bin", archivePath));
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(archivePath)));
}

// Zip64 is asked for by the size the statistics give: a member of 0xFFFFFFFF bytes or more gets
// the library's Zip64 extra field, one byte less gets none. (The data here stays small; writing
// 4 GiB would make the test slow.)
TEST(ArchivePackerTest, TheStatisticsSizeDecidesZip64) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  {
    // Scoped so the packer is gone and the file closed before its bytes are read.
    archive::ArchivePacker packer(archivePath);
    auto below = TestStream::Make("small", {}, false, 0xFFFFFFFEULL);
    auto at = TestStream::Make("small", {}, false, 0xFFFFFFFFULL);
    ASSERT_TRUE(packer.AddStream(below.get(), "below"));
    ASSERT_TRUE(packer.AddStream(at.get(), "at"));
    ASSERT_TRUE(packer.Finish());
  }
  // The local headers, one after the other: "below" first, then "at".
  const std::string bytes = testing_support::ReadFileBytes(Utf8Path(archivePath));
  // Reads a little-endian 16-bit field, the byte order zip headers use.
  auto field16 = [&](std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
  };
  ASSERT_GT(bytes.size(), 30u);
  // A local header has 30 fixed bytes, with the name length at offset 26 and the extra field
  // length at 28, and the name follows right after them.
  EXPECT_EQ(bytes.substr(30, field16(26)), "below");
  EXPECT_EQ(field16(28), 0);  // no extra field
  // The second header follows the first header, its five-byte name and its compressed data, which
  // holds only because the first member has no extra field and nothing sits between its data and
  // the next header.
  const std::size_t second = 30 + 5 + ReadMemberFacts(archivePath).at("below").compressedSize;
  ASSERT_GT(bytes.size(), second + 30);
  EXPECT_EQ(bytes.substr(second, 4), std::string("PK\x03\x04"));
  EXPECT_EQ(bytes.substr(second + 30, field16(second + 26)), "at");
  // 20 bytes: a 2-byte tag, a 2-byte length and two 8-byte sizes.
  EXPECT_EQ(field16(second + 28), 20);  // the Zip64 extra field: tag, length, two sizes
  // The tag 0x0001, stored little-endian, marks the Zip64 extended information field.
  EXPECT_EQ(bytes.substr(second + 32, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(ReadAllMembers(archivePath, kPassword),
            (std::map<std::string, std::string>{{"below", "small"}, {"at", "small"}}));
}

TEST(ArchivePackerTest, MemberNamesGoThroughTheEntryNameRule) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  auto stream = TestStream::Make("x");
  ASSERT_TRUE(archive::AddStreamToArchive(stream.get(), "C:\\Users\\a\\file.exe", archivePath));
  // The drive prefix is dropped and the backslashes become forward slashes.
  EXPECT_EQ(ReadAllMembers(archivePath, kPassword).count("Users/a/file.exe"), 1u);
}

TEST(ArchivePackerTest, AddFileToArchiveRefusesMissingPaths) {
  // Empty source or archive paths are refused outright, while a missing source file counts as a
  // failure and leaves no archive.
  EXPECT_EQ(archive::AddFileToArchive("", "x.zip"), archive::kPackRefused);
  EXPECT_EQ(archive::AddFileToArchive("x", ""), archive::kPackRefused);
  TempDir dir;
  EXPECT_EQ(archive::AddFileToArchive(dir.Child("absent"), dir.Child("a.zip")),
            archive::kPackFailed);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(dir.Child("a.zip"))));
}

TEST(ArchivePackerTest, AddFileToArchiveNamesTheMemberAfterTheFile) {
  TempDir dir;
  WriteFileBytes(Utf8Path(dir.Child("report.txt")), "hello");
  ASSERT_EQ(archive::AddFileToArchive(dir.Child("report.txt"), dir.Child("a.zip")),
            archive::kPackSucceeded);
  EXPECT_EQ(ReadAllMembers(dir.Child("a.zip"), kPassword),
            (std::map<std::string, std::string>{{"report.txt", "hello"}}));
}

// Text-like data with long-range repeats, so that the dictionary matters.
std::string CompressibleData(std::size_t size) {
  std::string data;
  std::uint32_t state = 12345;
  while (data.size() < size) {
    // The state drives the varying numbers in each record, and when (state >> 16) % 11 is zero 64
    // mixed bytes are appended to break up the text.
    state = state * 1103515245u + 12345u;
    data += "field_" + std::to_string(state >> 22) + "=value" + std::to_string(state >> 27) + ";";
    if ((state >> 16) % 11 == 0) data += MixedBytes(64, state);
  }
  // The last record is cut so the size comes out exact.
  data.resize(size);
  return data;
}

std::uint64_t SingleStreamSize(const std::string& data) {
  z_stream z{};
  // Raw deflate (negative window bits, so no zlib header or trailer) at level 3, the one-stream
  // baseline.
  deflateInit2(&z, 3, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the whole output, so the single Z_FINISH call must end the stream.
  std::vector<Bytef> out(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const std::uint64_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

TEST(ArchivePackerTest, ParallelDeflateStaysWithinOnePercentOfOneStream) {
  TempDir dir;
  const std::string archivePath = dir.Child("out.zip");
  // Three MiB plus 17 bytes, so the data ends in a partial block.
  const std::string data = CompressibleData(3 * 1024 * 1024 + 17);
  auto stream = TestStream::Make(data);
  ASSERT_TRUE(archive::AddStreamToArchive(stream.get(), "m", archivePath));
  const auto facts = ReadMemberFacts(archivePath);
  // The 12 bytes taken off are the traditional zip encryption header in front of the deflated
  // data.
  const double deflated = static_cast<double>(facts.at("m").compressedSize - 12);
  const auto single = static_cast<double>(SingleStreamSize(data));
  // The parallel output may be at most 1% larger than one continuous stream.
  EXPECT_LE(deflated, single * 1.01) << "single stream " << single;
  EXPECT_EQ(ReadAllMembers(archivePath, kPassword).at("m"), data);
}

TEST(ArchivePackerTest, TheThreadCountDoesNotChangeTheDeflatedBytes) {
  TempDir dir;
  const std::string data = CompressibleData(1500000);
  std::vector<std::uint64_t> sizes;
  // The same data is packed with one, two and five threads, and each archive also gets a small
  // second member.
  for (unsigned threads : {1u, 2u, 5u}) {
    const std::string archivePath = dir.Child("t" + std::to_string(threads) + ".zip");
    {
      archive::ArchivePacker packer(archivePath, threads);
      auto stream = TestStream::Make(data);
      ASSERT_TRUE(packer.AddStream(stream.get(), "m"));
      auto small = TestStream::Make("small");
      ASSERT_TRUE(packer.AddStream(small.get(), "s"));
      ASSERT_TRUE(packer.Finish());
    }
    const auto facts = ReadMemberFacts(archivePath);
    sizes.push_back(facts.at("m").compressedSize);
    EXPECT_EQ(ReadAllMembers(archivePath, kPassword).at("m"), data);
  }
  // The deflated size must be identical for every thread count.
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(sizes[0], sizes[2]);
}

}  // namespace
