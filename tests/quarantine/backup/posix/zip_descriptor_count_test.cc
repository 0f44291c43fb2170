// Every zip opened through the zip file functions gives its descriptor back, whether the member
// was read, missing, or the archive could not be opened at all. Counted in /proc/self/fd.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "archive/file_writer.h"
#include "archive/zip_file_access.h"
#include "quarantine/backup/archived_backup.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "support/posix/process_checks.h"
#include "support/temp_dir.h"

namespace {

using testing_support::OpenDescriptorCount;
using testing_support::TempDir;

constexpr int kRounds = 300;

// A sink that keeps what it is given.
class StringSink final : public archive::FileWriter {
 public:
  bool Open() override {
    bytes.clear();
    return true;
  }
  void Close() override {}
  bool Write(const void* data, std::uint32_t size) override {
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

TEST(ZipDescriptorCountTest, EveryZipOpeningGivesItsDescriptorBack) {
  TempDir dir;
  const std::string zip = dir.Child("backup.zip");
  ASSERT_TRUE(sample_store::WriteEncryptedZip(zip, {{"Users/a/file.exe", "file bytes"}}));
  const std::string missing = dir.Child("missing.zip");
  const std::string written = dir.Child("written.zip");
  const auto round = [&] {
    StringSink sink;
    ASSERT_TRUE(quarantine::CopyFromZIPFile(zip, "Users/a/file.exe", sink));
    EXPECT_EQ(sink.bytes, "file bytes");
    EXPECT_FALSE(quarantine::CopyFromZIPFile(zip, "Users/a/other.exe", sink));
    EXPECT_FALSE(quarantine::CopyFromZIPFile(missing, "Users/a/file.exe", sink));

    zlib_filefunc64_def functions = archive::ZipFileFunctions();
    unzFile reader = unzOpen2_64(zip.c_str(), &functions);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(unzClose(reader), UNZ_OK);
    EXPECT_EQ(unzOpen2_64(missing.c_str(), &functions), nullptr);
    zipFile writer = zipOpen2_64(written.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(zipClose(writer, nullptr), ZIP_OK);
  };
  round();  // one-time set-up keeps what it keeps
  const std::size_t before = OpenDescriptorCount();
  for (int i = 0; i < kRounds; ++i) round();
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
