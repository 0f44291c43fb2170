// Runs against the real file system of the target being tested.
#include "platform/stream_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// FILETIME of a system-clock time.
std::uint64_t FileTimeOf(std::chrono::system_clock::time_point time) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  // Counts 100-nanosecond ticks since the system clock's epoch and adds the constant that moves
  // them onto FILETIME's epoch. The result is what GetTimes must report for the same instant.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + 116444736000000000LL);
}

// Open takes no mode, and this test shows it opens for reading only: a read returns the whole
// file, and a write is refused.
TEST(StreamFileTest, OpensAnExistingFileForReading) {
  TempDir dir;
  WriteFileBytes(dir.path() / "data.bin", "0123456789");
  platform::StreamFile file;
  ASSERT_EQ(file.Open(dir.Child("data.bin")), platform::kErrorSuccess);
  ASSERT_TRUE(file.IsOpen());
  char buffer[16] = {};
  std::uint32_t done = 0;
  // The buffer holds 16 bytes and the file has 10, so done comes back as 10 and covers the whole
  // file.
  ASSERT_EQ(file.Read(buffer, sizeof buffer, done), platform::kErrorSuccess);
  EXPECT_EQ(std::string(buffer, done), "0123456789");
  // Reading only: writes fail as Windows fails them, and the file keeps its bytes.
  EXPECT_EQ(file.Write("x", 1, done), platform::kErrorAccessDenied);
  // A refused write reports zero bytes written, and the file on disk is unchanged.
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ReadFileBytes(dir.path() / "data.bin"), "0123456789");
}

// A failed open leaves the object closed. Calls that need a handle then fail with invalid handle
// and touch nothing.
TEST(StreamFileTest, ReportsAMissingFile) {
  TempDir dir;
  platform::StreamFile file;
  EXPECT_EQ(file.Open(dir.Child("missing.bin")), platform::kErrorFileNotFound);
  EXPECT_FALSE(file.IsOpen());
  platform::FileTimes times;
  EXPECT_EQ(file.GetTimes(times), platform::kErrorInvalidHandle);
  EXPECT_EQ(file.SetEndOfFile(), platform::kErrorInvalidHandle);
}

// The writer is held open for the whole test, so the second open has to succeed alongside an open
// read-write handle.
TEST(StreamFileTest, SharesWithAWriterThatAllowsIt) {
  TempDir dir;
  WriteFileBytes(dir.path() / "busy.bin", "abc");
  platform::File writer;
  ASSERT_EQ(platform::OpenFile(dir.Child("busy.bin"), platform::FileAccess::kReadWrite,
                               platform::FileDisposition::kOpenExisting,
                               platform::kShareRead | platform::kShareWrite, writer),
            platform::kErrorSuccess);
  platform::StreamFile file;
  EXPECT_EQ(file.Open(dir.Child("busy.bin")), platform::kErrorSuccess);
}

TEST(StreamFileTest, EndOfFileCannotMoveOnAReadOnlyOpening) {
  TempDir dir;
  WriteFileBytes(dir.path() / "fixed.bin", "0123456789");
  platform::StreamFile file;
  ASSERT_EQ(file.Open(dir.Child("fixed.bin")), platform::kErrorSuccess);
  std::int64_t position = 0;
  // Moves to offset 4, so a SetEndOfFile that worked would cut the file to four bytes. The
  // unchanged content read afterwards shows it did not.
  ASSERT_EQ(file.Seek(4, platform::SeekOrigin::kBegin, position), platform::kErrorSuccess);
  // Windows and our POSIX layer say "access denied"; wine says "invalid parameter".
  const platform::Win32Error error = file.SetEndOfFile();
  EXPECT_TRUE(error == platform::kErrorAccessDenied || error == platform::kErrorInvalidParameter)
      << error;
  EXPECT_EQ(ReadFileBytes(dir.path() / "fixed.bin"), "0123456789");
}

TEST(StreamFileTest, ReportsTheLastWriteTime) {
  TempDir dir;
  const auto path = dir.path() / "dated.bin";
  WriteFileBytes(path, "x");
  using namespace std::chrono;
  // A fixed instant in whole seconds, set through std::filesystem's file clock, so the value read
  // back can be compared exactly.
  const system_clock::time_point stamp = sys_days{2021y / 3 / 4} + 5h + 6min + 7s;
  std::filesystem::last_write_time(path, file_clock::from_sys(stamp));
  platform::StreamFile file;
  ASSERT_EQ(file.Open(dir.Child("dated.bin")), platform::kErrorSuccess);
  platform::FileTimes times;
  ASSERT_EQ(file.GetTimes(times), platform::kErrorSuccess);
  EXPECT_EQ(times.lastWrite, FileTimeOf(stamp));
  // The test does not set the creation and access times, so it only checks that they are filled
  // in.
  EXPECT_NE(times.creation, 0u);
  EXPECT_NE(times.lastAccess, 0u);
}

}  // namespace
