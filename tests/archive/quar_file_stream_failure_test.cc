// Failures of the file calls under the stream, which a real file does not produce on demand: a
// stand-in file fails the one call it is told to, with the error it is told to.
#include <gtest/gtest.h>

#include "archive/quar_file_stream.h"
#include "support/temp_dir.h"

namespace {

using archive::ComRef;
using archive::HResult;
using archive::IStream;

// Call picks the file call that fails, and Op picks the stream operation run to reach it. One Op
// can reach more than one Call: the cases pair SetSize with Seek and SetEndOfFile, and Stat with
// Size and GetTimes.
enum class Call { kRead, kWrite, kSeek, kSize, kSetEnd, kTimes };
enum class Op { kRead, kWrite, kSeek, kSetSize, kStat };

// The chosen call returns error_ without touching the file. Every other call forwards to the real
// file, except SetEndOfFile, which reports success without cutting anything.
class FailingStreamFile final : public platform::StreamFile {
 public:
  FailingStreamFile(Call failing, platform::Win32Error error) : failing_(failing), error_(error) {}

  platform::Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done) override {
    // done is cleared before either branch, so a failing call reports nothing done.
    done = 0;
    return failing_ == Call::kRead ? error_ : StreamFile::Read(buffer, size, done);
  }
  platform::Win32Error Write(const void* data, std::uint32_t size, std::uint32_t& done) override {
    done = 0;
    return failing_ == Call::kWrite ? error_ : StreamFile::Write(data, size, done);
  }
  platform::Win32Error Seek(std::int64_t offset, platform::SeekOrigin origin,
                            std::int64_t& position) override {
    return failing_ == Call::kSeek ? error_ : StreamFile::Seek(offset, origin, position);
  }
  platform::Win32Error Size(std::int64_t& size) override {
    return failing_ == Call::kSize ? error_ : StreamFile::Size(size);
  }
  platform::Win32Error SetEndOfFile() override {
    return failing_ == Call::kSetEnd ? error_ : platform::kErrorSuccess;  // as if it were cut
  }
  platform::Win32Error GetTimes(platform::FileTimes& times) override {
    return failing_ == Call::kTimes ? error_ : StreamFile::GetTimes(times);
  }

 private:
  Call failing_;
  platform::Win32Error error_;
};

struct FailureCase {
  const char* name;
  Op op;
  Call failing;
  platform::Win32Error error;
  std::uint32_t expected;  // the HRESULT, as its unsigned bits
};

class QuarFileStreamFailureTest : public testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    testing_support::WriteFileBytes(dir_.path() / "f.bin", "0123456789");
    const FailureCase& c = GetParam();
    // The file is opened before Wrap takes ownership of it. After the move, only stream_ reaches
    // it.
    auto file = std::make_unique<FailingStreamFile>(c.failing, c.error);
    ASSERT_EQ(file->Open(dir_.Child("f.bin")), platform::kErrorSuccess);
    ASSERT_EQ(archive::QuarFileStream::Wrap(std::move(file), dir_.Child("f.bin"), stream_.out()),
              archive::kSOk);
  }

  // Runs the stream operation that reaches the failing call.
  HResult Run() {
    char buffer[4];
    std::uint32_t count = 0;
    std::uint64_t position = 0;
    archive::StreamStat stat;
    // Each operation is valid on the 10-byte file: a 4-byte read, a 2-byte write, a seek of 1, a
    // cut to 3, and a stat. So only the injected error can make it fail.
    switch (GetParam().op) {
      case Op::kRead:
        return stream_->Read(buffer, sizeof buffer, &count);
      case Op::kWrite:
        return stream_->Write("ab", 2, &count);
      case Op::kSeek:
        return stream_->Seek(1, archive::kStreamSeekCur, &position);
      case Op::kSetSize:
        return stream_->SetSize(3);
      case Op::kStat:
        return stream_->Stat(&stat, archive::kStatFlagDefault);
    }
    // Reached only by an Op value the switch does not list.
    return archive::kSOk;
  }

  testing_support::TempDir dir_;
  ComRef<IStream> stream_;
};

TEST_P(QuarFileStreamFailureTest, MapsTheWin32Error) {
  // Comparing the unsigned bits lets expected values above 0x7FFFFFFF be written as plain hex
  // literals.
  EXPECT_EQ(static_cast<std::uint32_t>(Run()), GetParam().expected);
}

TEST(QuarFileStreamFailureTest, SuccessfulSetSizeLeavesThePointerAtTheNewSize) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "f.bin", "0123456789");
  // With kRead as the failing call, SetSize's Seek and SetEndOfFile both succeed, and error 5 is
  // never returned. The file stays 10 bytes long, but the pointer must still land on 6.
  auto file = std::make_unique<FailingStreamFile>(Call::kRead, 5);  // SetEndOfFile succeeds
  ASSERT_EQ(file->Open(dir.Child("f.bin")), platform::kErrorSuccess);
  ComRef<IStream> stream;
  ASSERT_EQ(archive::QuarFileStream::Wrap(std::move(file), "f.bin", stream.out()), archive::kSOk);
  EXPECT_EQ(stream->SetSize(6), archive::kSOk);
  std::uint64_t position = 0;
  ASSERT_EQ(stream->Seek(0, archive::kStreamSeekCur, &position), archive::kSOk);
  EXPECT_EQ(position, 6u);
}

// Each Win32 error becomes 0x8007 followed by its low 16 bits. For example, 23 is 0x17 and gives
// 0x80070017, and 1117 is 0x45D and gives 0x8007045D. 0x12345 keeps 0x2345 and gives 0x80072345,
// while 0x8003001D comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Calls, QuarFileStreamFailureTest,
    testing::Values(FailureCase{"Read", Op::kRead, Call::kRead, 23, 0x80070017},
                    FailureCase{"Write", Op::kWrite, Call::kWrite, 5, 0x80070005},
                    FailureCase{"Seek", Op::kSeek, Call::kSeek, 131, 0x80070083},
                    FailureCase{"SetSizeSeek", Op::kSetSize, Call::kSeek, 87, 0x80070057},
                    FailureCase{"SetSizeEnd", Op::kSetSize, Call::kSetEnd, 112, 0x80070070},
                    FailureCase{"StatSize", Op::kStat, Call::kSize, 6, 0x80070006},
                    FailureCase{"StatTimes", Op::kStat, Call::kTimes, 1117, 0x8007045D},
                    // Only the low 16 bits of the error are kept.
                    FailureCase{"WideError", Op::kRead, Call::kRead, 0x12345, 0x80072345},
                    // An error that is already an HRESULT passes through.
                    FailureCase{"HResultError", Op::kStat, Call::kSize, 0x8003001D, 0x8003001D}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
