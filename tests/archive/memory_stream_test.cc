/*
 * Exercises the in-memory IStream made by CreateMemoryStream: writes, reads and seeks share one
 * position, writing or growing past the end fills the gap with zeros, and GetMemoryStreamBytes
 * exposes the current contents. Each test gets a fresh stream from SetUp through a ComRef. The
 * last tests check null pointer arguments, the refusal of a file-backed stream, and reference
 * counting through QueryInterface.
 */
#include "archive/memory_stream.h"

#include <gtest/gtest.h>

#include "archive/quar_file_stream.h"
#include "support/temp_dir.h"

namespace {

using archive::ComRef;
using archive::IStream;

std::string Contents(IStream* stream) {
  std::span<const std::uint8_t> bytes;
  // The test fails if GetMemoryStreamBytes refuses the stream; the span is copied into a string
  // right away.
  EXPECT_EQ(archive::GetMemoryStreamBytes(stream, &bytes), archive::kSOk);
  return std::string(bytes.begin(), bytes.end());
}

class MemoryStreamTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(archive::CreateMemoryStream(stream_.out()), archive::kSOk); }
  ComRef<IStream> stream_;
};

TEST_F(MemoryStreamTest, WritesReadsAndSeeks) {
  std::uint32_t count = 0;
  ASSERT_EQ(stream_->Write("hello ", 6, &count), archive::kSOk);
  EXPECT_EQ(count, 6u);
  ASSERT_EQ(stream_->Write("world", 5, &count), archive::kSOk);
  EXPECT_EQ(Contents(stream_.get()), "hello world");

  std::uint64_t position = 0;
  // Five back from the end of the 11 bytes lands on 6, the start of "world".
  ASSERT_EQ(stream_->Seek(-5, archive::kStreamSeekEnd, &position), archive::kSOk);
  EXPECT_EQ(position, 6u);
  char buffer[16];
  ASSERT_EQ(stream_->Read(buffer, sizeof buffer, &count), archive::kSOk);
  EXPECT_EQ(std::string(buffer, count), "world");
  // A read at the end still returns kSOk, with a count of 0 rather than an error.
  ASSERT_EQ(stream_->Read(buffer, sizeof buffer, &count), archive::kSOk);
  EXPECT_EQ(count, 0u);

  // Overwrite in the middle, then write past the end: the gap reads as zeros.
  ASSERT_EQ(stream_->Seek(0, archive::kStreamSeekSet, nullptr), archive::kSOk);
  ASSERT_EQ(stream_->Write("J", 1, nullptr), archive::kSOk);
  // Offset 13 lies past the 11-byte end; the one byte written there leaves zeros at offsets 11 and
  // 12, giving 14 bytes.
  ASSERT_EQ(stream_->Seek(13, archive::kStreamSeekSet, nullptr), archive::kSOk);
  ASSERT_EQ(stream_->Write("!", 1, nullptr), archive::kSOk);
  EXPECT_EQ(Contents(stream_.get()), std::string("Jello world\0\0!", 14));
}

TEST_F(MemoryStreamTest, RefusesBadSeeksAndKeepsThePosition) {
  ASSERT_EQ(stream_->Write("abc", 3, nullptr), archive::kSOk);
  std::uint64_t position = 0;
  // From position 3, an offset of -4 would point before the start, and 7 is not a known origin;
  // both are refused.
  EXPECT_EQ(stream_->Seek(-4, archive::kStreamSeekCur, &position), archive::kStgEInvalidFunction);
  EXPECT_EQ(stream_->Seek(0, 7, &position), archive::kStgEInvalidFunction);
  ASSERT_EQ(stream_->Seek(0, archive::kStreamSeekCur, &position), archive::kSOk);
  EXPECT_EQ(position, 3u);
}

TEST_F(MemoryStreamTest, SetSizeAndStat) {
  ASSERT_EQ(stream_->Write("abcdef", 6, nullptr), archive::kSOk);
  ASSERT_EQ(stream_->SetSize(2), archive::kSOk);
  EXPECT_EQ(Contents(stream_.get()), "ab");
  // Growing from 2 to 4 bytes fills the new bytes with zeros.
  ASSERT_EQ(stream_->SetSize(4), archive::kSOk);
  EXPECT_EQ(Contents(stream_.get()), std::string("ab\0\0", 4));
  archive::StreamStat stat;
  // The name is set beforehand, so the check below shows that kStatFlagNoName clears it.
  stat.name = "x";
  ASSERT_EQ(stream_->Stat(&stat, archive::kStatFlagNoName), archive::kSOk);
  EXPECT_EQ(stat.size, 4u);
  EXPECT_FALSE(stat.name.has_value());
}

TEST_F(MemoryStreamTest, CopiesIntoAnotherStream) {
  ASSERT_EQ(stream_->Write("0123456789", 10, nullptr), archive::kSOk);
  ASSERT_EQ(stream_->Seek(2, archive::kStreamSeekSet, nullptr), archive::kSOk);
  ComRef<IStream> target;
  ASSERT_EQ(archive::CreateMemoryStream(target.out()), archive::kSOk);
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  // 100 bytes are asked for but only 8 remain from position 2, so read and written both report 8.
  ASSERT_EQ(stream_->CopyTo(target.get(), 100, &read, &written), archive::kSOk);
  EXPECT_EQ(read, 8u);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(Contents(target.get()), "23456789");
}

TEST_F(MemoryStreamTest, BytesAreOnlyGivenForMemoryStreams) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("f.bin");
  testing_support::WriteFileBytes(dir.path() / "f.bin", "file");
  ComRef<IStream> file;
  ASSERT_EQ(archive::QuarFileStream::Create(path, file.out()), archive::kSOk);
  std::span<const std::uint8_t> bytes;
  // A file-backed stream, a null stream and a null out pointer are each refused.
  EXPECT_EQ(archive::GetMemoryStreamBytes(file.get(), &bytes), archive::kEInvalidArg);
  EXPECT_EQ(archive::GetMemoryStreamBytes(nullptr, &bytes), archive::kEInvalidArg);
  EXPECT_EQ(archive::CreateMemoryStream(nullptr), archive::kEPointer);
}

TEST_F(MemoryStreamTest, QueryInterfaceAndReferences) {
  void* object = nullptr;
  ASSERT_EQ(stream_->QueryInterface(archive::kIidISequentialStream, &object), archive::kSOk);
  // The interface pointer is the stream itself, and QueryInterface took a reference on it.
  EXPECT_EQ(object, static_cast<void*>(stream_.get()));
  // Release drops the count back to 1, the reference the ComRef holds.
  EXPECT_EQ(stream_->Release(), 1u);
  EXPECT_EQ(stream_->QueryInterface(archive::Guid{}, &object), archive::kENoInterface);
  // An unknown interface sets the out pointer to null as well as failing.
  EXPECT_EQ(object, nullptr);
}

}  // namespace
