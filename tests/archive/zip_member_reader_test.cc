#include "archive/zip_member_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "archive/zip_file_access.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

std::unique_ptr<void, ZipCloser> OpenZip(const std::string& path) {
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  return std::unique_ptr<void, ZipCloser>(unzOpen2_64(path.c_str(), &functions));
}

TEST(ZipMemberReaderTest, ReadsToTheEndAndStaysThere) {
  TempDir dir;
  const std::string path = dir.Child("a.zip");
  ASSERT_TRUE(sample_store::WriteEncryptedZip(path, {{"a.txt", "contents"}}));
  auto zip = OpenZip(path);
  ASSERT_TRUE(zip);
  ASSERT_EQ(unzGoToFirstFile(zip.get()), UNZ_OK);
  archive::ZipMemberReader reader(zip.get());
  char buffer[64];
  EXPECT_LT(reader.Read(buffer, sizeof buffer), 0);  // not open yet
  ASSERT_TRUE(reader.Open("pinewood"));
  std::string got;
  int n;
  while ((n = reader.Read(buffer, 3)) > 0) got.append(buffer, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, "contents");
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
  EXPECT_LT(reader.Read(buffer, 0), 0);  // a zero-length read is not mistaken for the end
  // Opened again, it starts over.
  ASSERT_TRUE(reader.Open("pinewood"));
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 8);
}

TEST(ZipMemberReaderTest, ReadsUnencryptedMembers) {
  TempDir dir;
  const std::string path = dir.Child("plain.zip");
  sample_store::ZipOptions options;
  options.password.clear();
  ASSERT_TRUE(sample_store::WriteEncryptedZip(path, {{"p.txt", "plain text"}}, options));
  auto zip = OpenZip(path);
  ASSERT_EQ(unzGoToFirstFile(zip.get()), UNZ_OK);
  archive::ZipMemberReader reader(zip.get());
  ASSERT_TRUE(reader.Open("pinewood"));
  char buffer[64];
  const int n = reader.Read(buffer, sizeof buffer);
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(buffer, n), "plain text");
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
}

TEST(ZipMemberReaderTest, RefusesMethodsOtherThanStoredAndDeflated) {
  SKIP_WITHOUT_HOST_TOOL("zip");
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "in.txt", std::string(5000, 'z'));
  const std::string path = dir.Child("bzip2.zip");
  ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir.Child("")) +
                             " && zip -q -Z bzip2 -P pinewood " + ShellQuote(path) + " in.txt"));
  auto zip = OpenZip(path);
  ASSERT_EQ(unzGoToFirstFile(zip.get()), UNZ_OK);
  archive::ZipMemberReader reader(zip.get());
  EXPECT_FALSE(reader.Open("pinewood"));
}

}  // namespace
