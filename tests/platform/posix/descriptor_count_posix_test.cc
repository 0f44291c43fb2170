// Every opening gives its descriptor back. A close that were skipped would leak one descriptor per
// log line, restored file and backup read until the run can open nothing more; counting the
// process's descriptors (/proc/self/fd) around a few hundred openings shows it.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/compound_file.h"
#include "platform/file.h"
#include "platform/stream_file.h"
#include "support/posix/process_checks.h"
#include "support/temp_dir.h"

namespace {

using testing_support::OpenDescriptorCount;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr int kRounds = 300;

// Runs `round` once to let one-time set-up take what it keeps, then kRounds times, and says
// whether the process holds as many descriptors afterwards as before.
template <typename Round>
void ExpectNoDescriptorKept(const Round& round) {
  round();
  const std::size_t before = OpenDescriptorCount();
  for (int i = 0; i < kRounds; ++i) round();
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(DescriptorCountTest, FilesGiveTheirDescriptorsBack) {
  TempDir dir;
  WriteFileBytes(dir.path() / "data.bin", "0123456789");
  const std::string data = dir.Child("data.bin");
  ExpectNoDescriptorKept([&] {
    platform::File file;
    ASSERT_EQ(
        platform::OpenFile(data, platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareRead, file),
        platform::kErrorSuccess);
    file.Close();
    // Closed by going away, by being replaced, and after a move.
    platform::File appended;
    ASSERT_EQ(platform::OpenForAppend(dir.Child("log.txt"), appended), platform::kErrorSuccess);
    ASSERT_EQ(appended.WriteAll("line\r\n"), platform::kErrorSuccess);
    platform::File replaced;
    ASSERT_EQ(platform::OpenForAppend(dir.Child("log.txt"), replaced), platform::kErrorSuccess);
    replaced = std::move(appended);
    platform::File created;
    ASSERT_EQ(
        platform::OpenFile(dir.Child("new.bin"), platform::FileAccess::kWrite,
                           platform::FileDisposition::kCreateAlways, platform::kShareNone, created),
        platform::kErrorSuccess);
    // Refused openings keep nothing either.
    platform::File refused;
    EXPECT_EQ(
        platform::OpenFile(dir.Child("data.bin"), platform::FileAccess::kWrite,
                           platform::FileDisposition::kCreateNew, platform::kShareNone, refused),
        platform::kErrorFileExists);
    EXPECT_EQ(
        platform::OpenFile(dir.Child(""), platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareRead, refused),
        platform::kErrorAccessDenied);
  });
}

TEST(DescriptorCountTest, StreamFilesGiveTheirDescriptorsBack) {
  TempDir dir;
  WriteFileBytes(dir.path() / "data.bin", "0123456789");
  ExpectNoDescriptorKept([&] {
    platform::StreamFile file;
    ASSERT_EQ(file.Open(dir.Child("data.bin")), platform::kErrorSuccess);
    platform::StreamFile folder;
    ASSERT_EQ(folder.Open(dir.Child("")), platform::kErrorSuccess);
  });
}

TEST(DescriptorCountTest, CompoundFilesGiveTheirDescriptorsBack) {
  TempDir dir;
  const std::string path = dir.Child("item.bup");
  ASSERT_EQ(platform::WriteCompoundFile(path, {{"Details", "[Details]\r\n"}, {"File_0", "x"}}),
            platform::kErrorSuccess);
  WriteFileBytes(dir.path() / "text.bup", "not a compound file");
  ExpectNoDescriptorKept([&] {
    std::unique_ptr<platform::CompoundFile> file;
    ASSERT_EQ(platform::OpenCompoundFile(path, file), platform::kErrorSuccess);
    std::unique_ptr<platform::CompoundStream> stream;
    ASSERT_EQ(file->OpenStream("File_0", stream), platform::kErrorSuccess);
    // Held share-exclusive: the second opening is refused and keeps nothing.
    std::unique_ptr<platform::CompoundFile> second;
    EXPECT_NE(platform::OpenCompoundFile(path, second), platform::kErrorSuccess);
    std::unique_ptr<platform::CompoundFile> damaged;
    EXPECT_EQ(platform::OpenCompoundFile(dir.Child("text.bup"), damaged),
              platform::kErrorFileCorrupt);
    ASSERT_EQ(platform::WriteCompoundFile(dir.Child("written.bup"), {{"Details", "x"}}),
              platform::kErrorSuccess);
  });
}

}  // namespace
