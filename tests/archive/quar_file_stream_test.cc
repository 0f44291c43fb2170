// The file stream over real files of the target being tested.
#include "archive/quar_file_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "archive/memory_stream.h"
#include "base/log.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using archive::ComRef;
using archive::IStream;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// A zero seek from the current spot reads the pointer. The all-ones start keeps a seek that never
// writes the output from passing as offset 0. EXPECT is used rather than ASSERT so the helper can
// return a value.
std::uint64_t Position(IStream* stream) {
  std::uint64_t position = ~std::uint64_t{0};
  EXPECT_EQ(stream->Seek(0, archive::kStreamSeekCur, &position), archive::kSOk);
  return position;
}

class QuarFileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Child("sample.bin");
    WriteFileBytes(Utf8Path(path_), "0123456789abcdef");
    // Streams from Create only read, as the write and SetSize tests below show.
    ASSERT_EQ(archive::QuarFileStream::Create(path_, stream_.out()), archive::kSOk);
    ASSERT_NE(stream_.get(), nullptr);
  }

  TempDir dir_;
  std::string path_;
  ComRef<IStream> stream_;
};

TEST_F(QuarFileStreamTest, ReadsToTheEnd) {
  char buffer[10];
  std::uint32_t read = 99;
  // The 16-byte file is read in 10-byte steps: 10 bytes, then the remaining 6, then 0 at the end.
  // The end is still kSOk, not an error. read starts at 99 to prove each call sets it.
  EXPECT_EQ(stream_->Read(buffer, 10, &read), archive::kSOk);
  EXPECT_EQ(std::string(buffer, read), "0123456789");
  EXPECT_EQ(stream_->Read(buffer, 10, &read), archive::kSOk);
  EXPECT_EQ(std::string(buffer, read), "abcdef");
  EXPECT_EQ(stream_->Read(buffer, 10, &read), archive::kSOk);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream_->Read(buffer, 4, nullptr), archive::kSOk);  // the count is optional
}

TEST_F(QuarFileStreamTest, WriteFailsOnTheReadOnlyFile) {
  std::uint32_t written = 99;
  const archive::HResult result = stream_->Write("zz", 2, &written);
  EXPECT_TRUE(archive::Failed(result));
  // The mask keeps the top half of the result. 0x8007 there marks a Win32 error wrapped as an
  // HRESULT.
  EXPECT_EQ(static_cast<std::uint32_t>(result) & 0xFFFF0000u, 0x80070000u);  // a Win32 error
  EXPECT_EQ(written, 0u);
  // The failed write leaves the file untouched.
  EXPECT_EQ(ReadFileBytes(Utf8Path(path_)), "0123456789abcdef");
}

TEST_F(QuarFileStreamTest, SeeksFromEachOrigin) {
  std::uint64_t position = 0;
  // The position goes from 5 (set) to 7 (plus 2) to 14 (2 before the end of 16). A 4-byte read at
  // 14 then returns only the last 2 bytes. The final seek passes no output pointer, which is
  // allowed.
  EXPECT_EQ(stream_->Seek(5, archive::kStreamSeekSet, &position), archive::kSOk);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(stream_->Seek(2, archive::kStreamSeekCur, &position), archive::kSOk);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(stream_->Seek(-2, archive::kStreamSeekEnd, &position), archive::kSOk);
  EXPECT_EQ(position, 14u);
  char buffer[4];
  std::uint32_t read = 0;
  ASSERT_EQ(stream_->Read(buffer, 4, &read), archive::kSOk);
  EXPECT_EQ(std::string(buffer, read), "ef");
  EXPECT_EQ(stream_->Seek(0, archive::kStreamSeekSet, nullptr), archive::kSOk);
  EXPECT_EQ(Position(stream_.get()), 0u);
}

TEST_F(QuarFileStreamTest, UnknownSeekOriginLeavesThePosition) {
  ASSERT_EQ(stream_->Seek(3, archive::kStreamSeekSet, nullptr), archive::kSOk);
  std::uint64_t position = 77;
  // Origin 3 is none of the three known origins. The call fails with 0x80030001 and leaves both
  // the output value (77) and the pointer (3) as they were.
  EXPECT_EQ(stream_->Seek(1, 3, &position), static_cast<archive::HResult>(0x80030001));
  EXPECT_EQ(position, 77u);
  EXPECT_EQ(Position(stream_.get()), 3u);
}

TEST_F(QuarFileStreamTest, SeekBeforeTheStartFails) {
  std::uint64_t position = 77;
  // Seeking to -1 from the start fails with a wrapped Win32 error and leaves the output at 77.
  const archive::HResult result = stream_->Seek(-1, archive::kStreamSeekSet, &position);
  EXPECT_TRUE(archive::Failed(result));
  EXPECT_EQ(static_cast<std::uint32_t>(result) & 0xFFFF0000u, 0x80070000u);
  EXPECT_EQ(position, 77u);
}

TEST_F(QuarFileStreamTest, SetSizeMovesThePointerButCannotCutAReadOnlyFile) {
  // Windows and our POSIX layer say "access denied"; wine says "invalid parameter".
  EXPECT_THAT(stream_->SetSize(4),
              testing::AnyOf(archive::HResultFromWin32(platform::kErrorAccessDenied),
                             archive::HResultFromWin32(platform::kErrorInvalidParameter)));
  // The pointer sits at 4 even though the cut was refused, so SetSize moves the pointer first. The
  // file keeps all 16 bytes.
  EXPECT_EQ(Position(stream_.get()), 4u);
  EXPECT_EQ(ReadFileBytes(Utf8Path(path_)), "0123456789abcdef");
}

TEST_F(QuarFileStreamTest, StatGivesSizeTimesAndTheNameAsPassed) {
  using namespace std::chrono;
  // 2022-11-30 23:59:58, an exact second, so the stored time can be compared exactly.
  const system_clock::time_point stamp = sys_days{2022y / 11 / 30} + 23h + 59min + 58s;
  std::filesystem::last_write_time(Utf8Path(path_), file_clock::from_sys(stamp));
  archive::StreamStat stat;
  // type and grfMode start at odd values so the test can see that Stat leaves them alone.
  stat.type = 77;  // the fields it does not fill keep what the caller put there
  stat.grfMode = 5;
  stat.name = "stale";
  // With kStatFlagNoName, the stale name is cleared to an empty optional rather than kept.
  ASSERT_EQ(stream_->Stat(&stat, archive::kStatFlagNoName), archive::kSOk);
  EXPECT_FALSE(stat.name.has_value());
  EXPECT_EQ(stat.size, 16u);
  // The expected value counts the stamp in 100-nanosecond ticks from the system clock's epoch,
  // then adds the fixed offset the test applies.
  EXPECT_EQ(
      stat.mtime,
      static_cast<std::uint64_t>(
          duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(stamp.time_since_epoch())
              .count() +
          116444736000000000LL));
  // Only nonzero is checked for ctime and atime, because their values depend on the file system.
  EXPECT_NE(stat.ctime, 0u);
  EXPECT_NE(stat.atime, 0u);
  EXPECT_EQ(stat.type, 77u);
  EXPECT_EQ(stat.grfMode, 5u);

  ASSERT_EQ(stream_->Stat(&stat, archive::kStatFlagDefault), archive::kSOk);
  ASSERT_TRUE(stat.name.has_value());
  // With the default flag, the name is exactly the path given to Create.
  EXPECT_EQ(*stat.name, path_);
}

TEST(QuarFileStreamOpenTest, LongPathIsOpenedButStatNamesItAsPassed) {
  TempDir dir;
  // Three 90-character folders push the path past 260 characters. Stat must still report the path
  // unchanged.
  const std::string part(90, 'd');
  std::filesystem::create_directories(dir.path() / part / part / part);
  const std::string path = platform::JoinHostPath(
      platform::JoinHostPath(platform::JoinHostPath(dir.Child(part), part), part), "long.bin");
  WriteFileBytes(Utf8Path(path), "long");
  ASSERT_GT(path.size(), 260u);
  ComRef<IStream> stream;
  ASSERT_EQ(archive::QuarFileStream::Create(path, stream.out()), archive::kSOk);
  archive::StreamStat stat;
  ASSERT_EQ(stream->Stat(&stat, archive::kStatFlagDefault), archive::kSOk);
  EXPECT_EQ(stat.name, path);
  EXPECT_EQ(stat.size, 4u);
}

TEST(QuarFileStreamOpenTest, MissingFileGivesTheWin32ErrorAndNoStream) {
  TempDir dir;
  // The pointer is preset to an address that is never dereferenced, so the test can see that a
  // failed Create resets it to null.
  IStream* stream = reinterpret_cast<IStream*>(&dir);  // must be reset to null
  EXPECT_EQ(archive::QuarFileStream::Create(dir.Child("missing.bin"), &stream),
            static_cast<archive::HResult>(0x80070002));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(archive::QuarFileStream::Create(dir.Child("no") + "/x.bin", &stream),
            static_cast<archive::HResult>(0x80070003));
  EXPECT_EQ(stream, nullptr);
}

TEST(QuarFileStreamOpenTest, OpensAFileThatAWriterHoldsWithWriteSharing) {
  TempDir dir;
  WriteFileBytes(dir.path() / "busy.bin", "busy");
  platform::File writer;
  // The writer holds the file open for read and write, sharing both, until the test ends. Create
  // succeeding shows that its open accepts a file another handle is writing.
  ASSERT_EQ(platform::OpenFile(dir.Child("busy.bin"), platform::FileAccess::kReadWrite,
                               platform::FileDisposition::kOpenExisting,
                               platform::kShareRead | platform::kShareWrite, writer),
            platform::kErrorSuccess);
  ComRef<IStream> stream;
  EXPECT_EQ(archive::QuarFileStream::Create(dir.Child("busy.bin"), stream.out()), archive::kSOk);
}

TEST_F(QuarFileStreamTest, QueryInterfaceGivesTheSameObjectForItsThreeInterfaces) {
  // Each of the three IIDs returns the same pointer and adds one reference. stream_'s count of 1
  // becomes 2 after the query, AddRef makes it 3, and the two Releases bring it back to 1.
  for (const archive::Guid& iid :
       {archive::kIidIStream, archive::kIidIUnknown, archive::kIidISequentialStream}) {
    void* object = nullptr;
    ASSERT_EQ(stream_->QueryInterface(iid, &object), archive::kSOk);
    EXPECT_EQ(object, static_cast<void*>(stream_.get()));
    EXPECT_EQ(stream_->AddRef(), 3u);  // the query's reference, then this one
    EXPECT_EQ(stream_->Release(), 2u);
    EXPECT_EQ(stream_->Release(), 1u);
  }
  // For an unknown IID, the call returns 0x80004002 and nulls the preset output. It adds no
  // reference, since AddRef then gives 2.
  const archive::Guid other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  void* object = stream_.get();
  EXPECT_EQ(stream_->QueryInterface(other, &object), static_cast<archive::HResult>(0x80004002));
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(stream_->AddRef(), 2u);
  EXPECT_EQ(stream_->Release(), 1u);
}

// The last Release closes the file: it can then be removed and recreated freely everywhere.
TEST(QuarFileStreamOpenTest, LastReleaseClosesTheFile) {
  TempDir dir;
  WriteFileBytes(dir.path() / "a.bin", "a");
  IStream* stream = nullptr;
  // A raw pointer is used rather than a ComRef, so the test controls which Release is the last.
  ASSERT_EQ(archive::QuarFileStream::Create(dir.Child("a.bin"), &stream), archive::kSOk);
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_TRUE(std::filesystem::remove(dir.path() / "a.bin"));
}

class QuarFileStreamLogTest : public QuarFileStreamTest {
 protected:
  // The data folder is created and any earlier log removed before the base SetUp makes the stream,
  // so the log holds only lines written during this test.
  void SetUp() override {
    std::filesystem::create_directories(Utf8Path(platform::DefaultDataFolder()));
    std::filesystem::remove(Utf8Path(base::GetLogFilePath()));
    QuarFileStreamTest::SetUp();
  }
  std::string Log() const { return ReadFileBytes(Utf8Path(base::GetLogFilePath())); }
};

TEST_F(QuarFileStreamLogTest, OperationsItDoesNotDoLogAndReturnNotImplemented) {
  const archive::HResult notImpl = static_cast<archive::HResult>(0x80004001);
  ComRef<IStream> target;
  // A real memory stream gives CopyTo a valid target, so the not-implemented result comes from
  // CopyTo itself.
  ASSERT_EQ(archive::CreateMemoryStream(target.out()), archive::kSOk);
  IStream* clone = nullptr;
  EXPECT_EQ(stream_->CopyTo(target.get(), 4, nullptr, nullptr), notImpl);
  EXPECT_EQ(stream_->Commit(0), notImpl);
  EXPECT_EQ(stream_->Revert(), notImpl);
  EXPECT_EQ(stream_->LockRegion(0, 1, 0), notImpl);
  EXPECT_EQ(stream_->UnlockRegion(0, 1, 0), notImpl);
  EXPECT_EQ(stream_->Clone(&clone), notImpl);
  // The second Clone must log again; a repeated call is not collapsed into one line.
  EXPECT_EQ(stream_->Clone(&clone), notImpl);

  const std::string log = Log();
  const std::vector<std::string> expected = {
      "Quarantine Library called ISTream::CopyTo. This should be impmented.",
      "Quarantine Library called ISTream::Commit. This should be impmented.",
      "Quarantine Library called ISTream::Revert. This should be impmented.",
      "Quarantine Library called ISTream::LockRegion. This should be impmented.",
      "Quarantine Library called ISTream::UnlockRegion. This should be impmented.",
      "Quarantine Library called ISTream::Clone. This should be impmented.",
      "Quarantine Library called ISTream::Clone. This should be impmented."};
  std::size_t from = 0;
  for (const std::string& message : expected) {
    // Each message is searched for after the previous match, preceded by a space and ending in
    // CRLF. This checks both the order and that each message ends its line.
    const std::size_t at = log.find(" " + message + "\r\n", from);
    ASSERT_NE(at, std::string::npos) << message << "\nin:\n" << log;
    from = at + message.size();
  }
  // Nothing like these lines follows the last match, and there are exactly 7 newlines, one per
  // call. So opening the stream wrote no log line.
  EXPECT_EQ(log.find("This should be", from), std::string::npos);  // no other lines
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7);
}

}  // namespace
