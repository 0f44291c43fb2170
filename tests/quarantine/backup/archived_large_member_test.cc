// Members of just over 4 GiB, deflated and stored, in zips that Info-ZIP made with the archive
// password (see archived_large_member_fixtures.sh): their sizes, and in the stored zip the offset
// of the member after them, stand in the zip64 extra field. Slow, so it runs only with
// VAULTLIFT_SLOW_TESTS=1; ctest makes the zips before and removes them after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "quarantine/backup/archived_backup.h"

namespace {

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Compares what it is given with a file, piece by piece, without holding either in memory.
class ComparingSink final : public archive::FileWriter {
 public:
  explicit ComparingSink(const std::string& expectedPath) {
    opened_ = platform::OpenFile(expectedPath, platform::FileAccess::kRead,
                                 platform::FileDisposition::kOpenExisting, platform::kShareRead,
                                 expected_) == platform::kErrorSuccess;
  }
  bool Open() override { return opened_; }
  void Close() override {}
  bool Write(const void* data, std::uint32_t size) override {
    expectedPiece_.resize(size);
    std::uint32_t got = 0;
    for (std::uint32_t done = 0; done < size; done += got) {
      if (expected_.Read(expectedPiece_.data() + done, size - done, got) !=
              platform::kErrorSuccess ||
          got == 0) {
        differs_ = true;  // more than the file holds
        return true;
      }
    }
    if (std::memcmp(expectedPiece_.data(), data, size) != 0 && !differs_) {
      differs_ = true;
      firstDifferentPiece_ = delivered_;
    }
    delivered_ += size;
    return true;  // the reader's own result is what is tested
  }

  std::uint64_t delivered() const { return delivered_; }
  bool same() const { return opened_ && !differs_; }
  std::uint64_t firstDifferentPiece() const { return firstDifferentPiece_; }

 private:
  platform::File expected_;
  bool opened_ = false;
  bool differs_ = false;
  std::uint64_t delivered_ = 0;
  std::uint64_t firstDifferentPiece_ = 0;
  std::vector<char> expectedPiece_;
};

// Keeps what it is given.
class KeepingSink final : public archive::FileWriter {
 public:
  bool Open() override { return true; }
  void Close() override {}
  bool Write(const void* data, std::uint32_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

class LargeMemberTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (Environment("VAULTLIFT_SLOW_TESTS") != "1") {
      GTEST_SKIP() << "members of more than 4 GiB are read only with VAULTLIFT_SLOW_TESTS=1";
    }
    folder_ = Environment("VAULTLIFT_LARGE_MEMBER_ZIPS");
    ASSERT_FALSE(folder_.empty()) << "VAULTLIFT_LARGE_MEMBER_ZIPS names no folder";
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

TEST_P(LargeMemberTest, ReadsTheMemberOfMoreThan4GiBAndThoseAroundIt) {
  const std::string zip = Path(GetParam());
  platform::PathInfo big;
  ASSERT_EQ(platform::GetPathInfo(Path("big.bin"), big), platform::kErrorSuccess);
  ASSERT_GT(static_cast<std::uint64_t>(big.size), k4GiB);

  ComparingSink sink(Path("big.bin"));
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "BIG.BIN", sink));
  EXPECT_EQ(sink.delivered(), static_cast<std::uint64_t>(big.size));
  EXPECT_TRUE(sink.same()) << "first different piece at " << sink.firstDifferentPiece();

  KeepingSink first;
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "first.txt", first));
  EXPECT_EQ(first.bytes, "first");
  KeepingSink last;  // in the stored zip, its local header lies past 4 GiB
  EXPECT_TRUE(quarantine::CopyFromZIPFile(zip, "last.txt", last));
  EXPECT_EQ(last.bytes, "last");
}

INSTANTIATE_TEST_SUITE_P(InfoZip, LargeMemberTest, testing::Values("deflated.zip", "stored.zip"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string zip = info.param;
                           return zip.substr(0, zip.find('.'));
                         });

}  // namespace
