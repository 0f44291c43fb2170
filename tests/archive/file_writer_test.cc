/*
 * Tests two writers: WinIOWriter creates a file only where none exists and writes whole buffers to
 * it, and IStreamWriter passes each buffer to an IStream and succeeds only when the stream gives a
 * success code and took every byte. LimitedStream is a test IStream that caps or fails each write,
 * so the writer's checks on the result and the byte count can be driven case by case. Each writer
 * is opened, written and closed in that order.
 */
#include "archive/file_writer.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(WinIOWriterTest, CreatesANewFileAndWritesWholeBuffers) {
  TempDir dir;
  archive::WinIOWriter writer(dir.Child("out.bin"));
  ASSERT_TRUE(writer.Open());
  EXPECT_TRUE(writer.Write("abc", 3));
  // A zero-length write succeeds and adds nothing to the file.
  EXPECT_TRUE(writer.Write("", 0));
  EXPECT_TRUE(writer.Write("def", 3));
  writer.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "out.bin"), "abcdef");
}

TEST(WinIOWriterTest, NeverOpensAnExistingFile) {
  TempDir dir;
  WriteFileBytes(dir.path() / "taken.bin", "original");
  archive::WinIOWriter writer(dir.Child("taken.bin"));
  // Open refuses a path that already holds a file, the following Write fails, and the file keeps
  // its bytes.
  EXPECT_FALSE(writer.Open());
  EXPECT_FALSE(writer.Write("x", 1));
  writer.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "taken.bin"), "original");
}

TEST(WinIOWriterTest, FailsWithoutItsFolderAndBeforeOpen) {
  TempDir dir;
  // The parent folder is never created, so Open must fail rather than make it.
  archive::WinIOWriter missing(dir.Child("no-folder") + "/" + "out.bin");
  EXPECT_FALSE(missing.Open());
  archive::WinIOWriter unopened(dir.Child("out.bin"));
  // Write without Open fails and leaves no file behind.
  EXPECT_FALSE(unopened.Write("x", 1));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bin"));
}

// A stream that takes at most `limit` bytes per write, or fails every write.
class LimitedStream final : public archive::IStream {
 public:
  LimitedStream(std::uint32_t limit, archive::HResult result) : limit_(limit), result_(result) {}
  archive::HResult QueryInterface(const archive::Guid&, void**) override {
    return archive::kENoInterface;
  }
  std::uint32_t AddRef() override { return ++references; }
  // Release never deletes, since the object is on the test's stack; the count only shows whether
  // the writer took or gave back references.
  std::uint32_t Release() override { return --references; }  // lives on the test's stack
  archive::HResult Read(void*, std::uint32_t, std::uint32_t*) override {
    return archive::kENotImpl;
  }
  archive::HResult Write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    // taken is the smaller of count and limit_, so a limit of 5 takes 5 of the 6 bytes asked.
    const std::uint32_t taken = count < limit_ ? count : limit_;
    // A failing result appends nothing and reports 0 bytes written, while a success code appends
    // the bytes taken.
    if (!archive::Failed(result_)) received.append(static_cast<const char*>(data), taken);
    *written = archive::Failed(result_) ? 0 : taken;
    return result_;
  }
  archive::HResult Seek(std::int64_t, std::uint32_t, std::uint64_t*) override {
    return archive::kENotImpl;
  }
  archive::HResult SetSize(std::uint64_t) override { return archive::kENotImpl; }
  archive::HResult CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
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
  archive::HResult Stat(archive::StreamStat*, std::uint32_t) override { return archive::kENotImpl; }
  archive::HResult Clone(IStream**) override { return archive::kENotImpl; }

  std::string received;
  // Starts at 1 for the test's own hold; the writer must leave it there.
  std::uint32_t references = 1;

 private:
  std::uint32_t limit_;
  archive::HResult result_;
};

struct StreamWriteCase {
  std::uint32_t limit;
  archive::HResult result;
  bool accepted;
};

class IStreamWriterTest : public testing::TestWithParam<StreamWriteCase> {};

TEST_P(IStreamWriterTest, AcceptsOnlyWholeSuccessfulWrites) {
  const StreamWriteCase& c = GetParam();
  LimitedStream stream(c.limit, c.result);
  archive::IStreamWriter writer(&stream);
  EXPECT_TRUE(writer.Open());
  EXPECT_EQ(writer.Write("abcdef", 6), c.accepted);
  writer.Close();
  EXPECT_EQ(stream.references, 1u);  // no reference taken or given back
}

INSTANTIATE_TEST_SUITE_P(
    Results, IStreamWriterTest,
    testing::Values(StreamWriteCase{100, archive::kSOk, true},
                    StreamWriteCase{100, archive::kSFalse, true},  // success code other than 0
                    StreamWriteCase{5, archive::kSOk, false},      // fewer bytes than asked
                    StreamWriteCase{100, archive::kEFail, false}));

TEST(IStreamWriterTest, AppendsInOrder) {
  LimitedStream stream(100, archive::kSOk);
  archive::IStreamWriter writer(&stream);
  ASSERT_TRUE(writer.Open());
  EXPECT_TRUE(writer.Write("abc", 3));
  EXPECT_TRUE(writer.Write("def", 3));
  // Two writes arrive in call order with nothing lost between them.
  EXPECT_EQ(stream.received, "abcdef");
}

}  // namespace
