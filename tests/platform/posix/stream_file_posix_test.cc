// Time stamps that a FILETIME cannot hold. tmpfs keeps any 64-bit second count, so a file there can
// carry a time before 1601 or past the year 30828.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/stream_file.h"
#include "support/temp_dir.h"

namespace {

// This is the largest signed 64-bit value, the highest FILETIME this layer reports. Later times
// are capped to it instead of wrapping.
constexpr std::uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;

// A file in /dev/shm, removed at the end.
class ShmFile {
 public:
  // The process ID in the name keeps test processes running at the same time from sharing one
  // file.
  ShmFile() : path_("/dev/shm/vaultlift-stream-file-" + std::to_string(::getpid())) {
    const int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    // created_ records whether the file was made, so the test skips when it was not and the
    // destructor unlinks only a file it created.
    created_ = fd >= 0;
    if (created_) ::close(fd);
  }
  ~ShmFile() {
    if (created_) ::unlink(path_.c_str());
  }
  bool created() const { return created_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool created_ = false;
};

struct TimeCase {
  const char* name;
  std::int64_t seconds;  // since 1970
  long nanoseconds;
  // This is the expected FILETIME: 100-nanosecond ticks since 1601.
  std::uint64_t fileTime;
};

class StreamFileTimeRangeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(StreamFileTimeRangeTest, KeepsTimesInsideTheFileTimeRange) {
  const TimeCase& c = GetParam();
  ShmFile file;
  if (!file.created()) GTEST_SKIP() << "no /dev/shm";
  // Access and modification times are set to the same moment, so both fields can be checked
  // against one expected value.
  const struct timespec stamps[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
  if (::utimensat(AT_FDCWD, file.path().c_str(), stamps, 0) != 0) {
    GTEST_SKIP() << "the file system does not keep this time";
  }
  struct stat info {};
  ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
  // Some file systems accept the call but store another time. Reading it back separates that case
  // from a real conversion failure.
  if (info.st_mtim.tv_sec != c.seconds) GTEST_SKIP() << "the file system clamped the time";

  platform::StreamFile stream;
  ASSERT_EQ(stream.Open(file.path()), platform::kErrorSuccess);
  platform::FileTimes times;
  ASSERT_EQ(stream.GetTimes(times), platform::kErrorSuccess);
  // For example, 910692730085 s plus 477580700 ns after 1970 is 922337203685.4775807 s after 1601.
  // That equals 9223372036854775807 ticks, the largest value. Year1601 shows the same arithmetic
  // at the low end: 100 ns is exactly one tick.
  EXPECT_EQ(times.lastWrite, c.fileTime);
  EXPECT_EQ(times.lastAccess, c.fileTime);
}

// Times before 1601 are clamped to 0, and times past the largest tick count are clamped to
// kLargestFileTime. Neither wraps around.
INSTANTIATE_TEST_SUITE_P(
    Stamps, StreamFileTimeRangeTest,
    testing::Values(TimeCase{"Epoch", 0, 0, 116444736000000000ULL},
                    TimeCase{"Year1601", -11644473600LL, 100, 1},
                    TimeCase{"Before1601", -11644473601LL, 0, 0},
                    // The last representable moment, then one second later.
                    TimeCase{"LastFileTime", 910692730085LL, 477580700, kLargestFileTime},
                    TimeCase{"PastTheLastFileTime", 910692730086LL, 0, kLargestFileTime},
                    TimeCase{"FarFuture", 1000000000000000LL, 0, kLargestFileTime},
                    TimeCase{"LargestSecondCount", std::numeric_limits<std::int64_t>::max(), 0,
                             kLargestFileTime}),
    [](const testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

// Wine answers this with "invalid parameter"; Windows and this layer with "access denied".
TEST(StreamFilePosixTest, EndOfFileOfAReadOnlyOpeningIsAccessDenied) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "fixed.bin", "0123456789");
  platform::StreamFile stream;
  ASSERT_EQ(stream.Open(dir.Child("fixed.bin")), platform::kErrorSuccess);
  std::int64_t position = 0;
  // The position is moved to 4 so that a truncation, had it been allowed, would visibly shorten
  // the ten-byte file.
  ASSERT_EQ(stream.Seek(4, platform::SeekOrigin::kBegin, position), platform::kErrorSuccess);
  EXPECT_EQ(stream.SetEndOfFile(), platform::kErrorAccessDenied);
  // The refusal must leave the contents untouched.
  EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "fixed.bin"), "0123456789");
}

}  // namespace
