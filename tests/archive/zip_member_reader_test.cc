/*
 * Reads zip members through ZipMemberReader on archives that minizip opens with the project's file
 * functions. The tests cover reads before and after the end, unencrypted and unsupported members,
 * and zip64 forms made by ToZip64Form. Each test writes an archive with WriteEncryptedZip, opens
 * it with OpenZip and moves minizip to a member. Only then does it open the reader, which reads
 * whichever member is current. Where the host unzip tool exists, it also checks the zip64 forms.
 */
#include "archive/zip_member_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip64_test_archive.h"
#include "archive/zip_file_access.h"
#include "sample_store/archived/archived_backup_writer.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using testing_support::HostToolAvailable;
using testing_support::MixedBytes;
using testing_support::ReadFileBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::ToZip64Form;
using testing_support::WriteFileBytes;
using testing_support::Zip64Form;

// Lets unique_ptr close the minizip handle with unzClose, also when an assertion ends a test
// early.
struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

// unzOpen2_64 gives null when the archive does not open, which leaves the pointer empty for the
// callers' checks.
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
  archive::ZipMemberReader reader(zip.get(), path);
  char buffer[64];
  EXPECT_LT(reader.Read(buffer, sizeof buffer), 0);  // not open yet
  ASSERT_TRUE(reader.Open("pinewood"));
  std::string got;
  int n;
  while ((n = reader.Read(buffer, 3)) > 0) got.append(buffer, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, "contents");
  // Past the end, reads keep returning 0 rather than failing.
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
  EXPECT_LT(reader.Read(buffer, 0), 0);  // a zero-length read is not mistaken for the end
  // Opened again, it starts over.
  ASSERT_TRUE(reader.Open("pinewood"));
  // All 8 bytes in one read, from the start again.
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 8);
}

TEST(ZipMemberReaderTest, ReadsUnencryptedMembers) {
  TempDir dir;
  const std::string path = dir.Child("plain.zip");
  sample_store::ZipOptions options;
  // With the password cleared the member is unencrypted, and Open given a password must still read
  // it.
  options.password.clear();
  ASSERT_TRUE(sample_store::WriteEncryptedZip(path, {{"p.txt", "plain text"}}, options));
  auto zip = OpenZip(path);
  ASSERT_EQ(unzGoToFirstFile(zip.get()), UNZ_OK);
  archive::ZipMemberReader reader(zip.get(), path);
  ASSERT_TRUE(reader.Open("pinewood"));
  char buffer[64];
  const int n = reader.Read(buffer, sizeof buffer);
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(buffer, n), "plain text");
  EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0);
}

TEST(ZipMemberReaderTest, RefusesMethodsOtherThanStoredAndDeflated) {
  // Skipped unless the host zip tool exists to write the bzip2-compressed, password-protected
  // member.
  SKIP_WITHOUT_HOST_TOOL("zip");
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "in.txt", std::string(5000, 'z'));
  const std::string path = dir.Child("bzip2.zip");
  ASSERT_TRUE(RunHostCommand("cd " + ShellQuote(dir.Child("")) +
                             " && zip -q -Z bzip2 -P pinewood " + ShellQuote(path) + " in.txt"));
  auto zip = OpenZip(path);
  ASSERT_EQ(unzGoToFirstFile(zip.get()), UNZ_OK);
  archive::ZipMemberReader reader(zip.get(), path);
  // Open refuses the bzip2 method instead of handing back bytes.
  EXPECT_FALSE(reader.Open("pinewood"));
}

// Reads every member of the zip at `path` in directory order; a member that does not open or read
// to its checked end comes back as "(unreadable)".
std::vector<std::string> ReadAllMembers(const std::string& path) {
  std::vector<std::string> members;
  auto zip = OpenZip(path);
  if (!zip) return members;
  archive::ZipMemberReader reader(zip.get(), path);
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK;
       status = unzGoToNextFile(zip.get())) {
    std::string bytes;
    char buffer[32768];
    // Starting at -1 makes a member that fails to open unreadable; only a loop that ended on 0
    // keeps the member's bytes.
    int n = -1;
    // The one reader is reused: after unzGoToNextFile, Open starts on the new current member.
    if (reader.Open("pinewood")) {
      while ((n = reader.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    }
    members.push_back(n == 0 ? bytes : "(unreadable)");
  }
  return members;
}

struct Zip64Case {
  const char* what;
  bool deflate;
  Zip64Form form;
};

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const Zip64Case& c, std::ostream* os) { *os << c.what; }

class ZipMemberReaderZip64Test : public testing::TestWithParam<Zip64Case> {};

// Sizes and local header offsets that stand in the zip64 extra field, as they do for members of
// 4 GiB and more and for those that lie past 4 GiB into the archive.
TEST_P(ZipMemberReaderZip64Test, ReadsMembersWhoseValuesAreInTheZip64Field) {
  const Zip64Case& c = GetParam();
  TempDir dir;
  // A 100000-byte member and an empty one lie between two short ones, so varied sizes and offsets
  // pass through the zip64 field.
  const std::vector<std::string> data = {"first", MixedBytes(100000), "", "last"};
  sample_store::ZipOptions options;
  options.deflate = c.deflate;
  ASSERT_TRUE(sample_store::WriteEncryptedZip(
      dir.Child("plain.zip"),
      {{"first.txt", data[0]}, {"big.bin", data[1]}, {"empty", data[2]}, {"last.txt", data[3]}},
      options));
  const std::string path = dir.Child("zip64.zip");
  // The plain archive is rewritten in the case's zip64 form.
  WriteFileBytes(dir.path() / "zip64.zip",
                 ToZip64Form(ReadFileBytes(dir.path() / "plain.zip"), c.form));
  if (HostToolAvailable("unzip")) {  // the crafted form is one that others read too
    EXPECT_TRUE(RunHostCommand("unzip -qq -t -P pinewood " + ShellQuote(path)));
  }
  EXPECT_EQ(ReadAllMembers(path), data);
}

// The braces give uncompressedSize, compressedSize and localHeaderOffset in order, with zip64Field
// left true.
INSTANTIATE_TEST_SUITE_P(Forms, ZipMemberReaderZip64Test,
                         testing::Values(Zip64Case{"all values, deflated", true, {}},
                                         Zip64Case{"all values, stored", false, {}},
                                         Zip64Case{"uncompressed size", true, {true, false, false}},
                                         Zip64Case{"compressed size", false, {false, true, false}},
                                         Zip64Case{
                                             "local header offset", true, {false, false, true}},
                                         Zip64Case{"both sizes", false, {true, true, false}}),
                         [](const testing::TestParamInfo<Zip64Case>& info) {
                           // Names keep only letters and digits, so "all values, deflated" becomes
                           // allvaluesdeflated.
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// A value marked as being in the zip64 field that is not there is refused, not guessed.
TEST(ZipMemberReaderTest, RefusesMarkedValuesWithoutTheirZip64Field) {
  TempDir dir;
  ASSERT_TRUE(sample_store::WriteEncryptedZip(dir.Child("plain.zip"), {{"a.txt", "contents"}}));
  Zip64Form form;
  // The sizes and offset get 0xFFFFFFFF markers, but no zip64 field is added to hold their values.
  form.zip64Field = false;
  const std::string path = dir.Child("zip64.zip");
  WriteFileBytes(dir.path() / "zip64.zip",
                 ToZip64Form(ReadFileBytes(dir.path() / "plain.zip"), form));
  auto zip = OpenZip(path);
  ASSERT_TRUE(zip);
  ASSERT_EQ(unzGoToFirstFile(zip.get()), UNZ_OK);
  archive::ZipMemberReader reader(zip.get(), path);
  EXPECT_FALSE(reader.Open("pinewood"));
}

}  // namespace
