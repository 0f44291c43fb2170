// Members written piece by piece, read back by our reader and, where installed, by unzip.
#include "archive/encrypted_member_writer.h"

#include <gtest/gtest.h>

#include "archive/zip_file_access.h"
#include "archive/zip_member_reader.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace {

using testing_support::MixedBytes;
using testing_support::RunHostCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;

// Open takes this CRC before any data, so it must be the zlib CRC-32, started from 0, of exactly
// the bytes the test writes afterwards.
std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Reads the first member back with our reader.
std::string ReadBack(const std::string& zipPath, std::string_view password, int& lastRead) {
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  unzFile zip = unzOpen2_64(zipPath.c_str(), &functions);
  std::string bytes;
  // lastRead stays -1 when the archive, its first member or the password cannot be opened, so a
  // caller can tell that from a read that ends cleanly with 0.
  lastRead = -1;
  if (zip == nullptr) return bytes;
  if (unzGoToFirstFile(zip) == UNZ_OK) {
    // The reader lives inside this block and is destroyed before unzClose frees the handle it
    // reads from.
    archive::ZipMemberReader reader(zip, zipPath);
    if (reader.Open(password)) {
      // The loop keeps the last value Read returned, so after it ends lastRead is 0 at a clean end
      // or negative on an error.
      char buffer[1000];
      while ((lastRead = reader.Read(buffer, sizeof buffer)) > 0) bytes.append(buffer, lastRead);
    }
  }
  unzClose(zip);
  return bytes;
}

struct WriteCase {
  const char* name;
  bool deflate;
  const char* password;
  std::size_t size;
  // piece is the most bytes handed to one Write call.
  std::size_t piece;
};

class EncryptedMemberWriterTest : public testing::TestWithParam<WriteCase> {};

TEST_P(EncryptedMemberWriterTest, WritesWhatReadersGetBack) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Child("m.zip");
  const std::string data = MixedBytes(c.size);
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  ASSERT_NE(zip, nullptr);
  {
    // The writer is scoped so that it is destroyed before zipClose writes the archive's end.
    archive::EncryptedMemberWriter writer(zip);
    EXPECT_EQ(writer.Write("x", 1), ZIP_PARAMERROR);  // nothing open yet
    archive::MemberSettings settings;
    settings.deflate = c.deflate;
    ASSERT_EQ(
        writer.Open("dir/member.bin", zip_fileinfo{}, c.password, Crc(data), data.size(), settings),
        ZIP_OK);
    for (std::size_t done = 0; done < data.size(); done += c.piece) {
      // The last piece takes what is left: 150000 bytes in 777-byte pieces are 193 full pieces and
      // a final 39, and 100000 in 40000 are 40000, 40000 and 20000.
      const std::size_t piece = std::min(c.piece, data.size() - done);
      ASSERT_EQ(writer.Write(data.data() + done, static_cast<unsigned>(piece)), ZIP_OK);
    }
    EXPECT_EQ(writer.Close(), ZIP_OK);
    EXPECT_EQ(writer.Close(), ZIP_OK);  // a second close does nothing
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  int lastRead = 0;
  EXPECT_EQ(ReadBack(path, c.password, lastRead), data);
  // 0 means the reader reached the end of the member without an error, not merely that the bytes
  // matched.
  EXPECT_EQ(lastRead, 0);

  if (testing_support::HostToolAvailable("unzip")) {
    // With an empty password no -P option is passed, so unzip tests the unencrypted member as it
    // is.
    const std::string password = *c.password != '\0' ? std::string(" -P ") + c.password : "";
    EXPECT_TRUE(RunHostCommand("unzip -qq -t" + password + " " + ShellQuote(path)));
    // A wrong password can only be refused when the member is encrypted, so this check is skipped
    // for the unencrypted case.
    if (*c.password != '\0') {
      EXPECT_FALSE(RunHostCommand("unzip -qq -t -P wrongpassword " + ShellQuote(path) +
                                  " > /dev/null 2>&1"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Members, EncryptedMemberWriterTest,
    testing::Values(WriteCase{"DeflatedInSmallPieces", true, "pinewood", 150000, 777},
                    WriteCase{"DeflatedInOnePiece", true, "pinewood", 70000, 70000},
                    WriteCase{"StoredInPieces", false, "pinewood", 100000, 40000},
                    WriteCase{"Empty", true, "pinewood", 0, 1},
                    WriteCase{"NotEncrypted", true, "", 5000, 1000}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The member is left open when the writer goes out of scope; the destructor must finish it so that
// zipClose succeeds and the data reads back whole.
TEST(EncryptedMemberWriterTest, DestructorFinishesAnOpenMember) {
  TempDir dir;
  const std::string path = dir.Child("d.zip");
  const std::string data = "closed by the destructor";
  zlib_filefunc64_def functions = archive::ZipFileFunctions();
  zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  ASSERT_NE(zip, nullptr);
  {
    archive::EncryptedMemberWriter writer(zip);
    ASSERT_EQ(writer.Open("d.txt", zip_fileinfo{}, "pinewood", Crc(data), data.size()), ZIP_OK);
    ASSERT_EQ(writer.Write(data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  int lastRead = 0;
  EXPECT_EQ(ReadBack(path, "pinewood", lastRead), data);
  EXPECT_EQ(lastRead, 0);
}

}  // namespace
