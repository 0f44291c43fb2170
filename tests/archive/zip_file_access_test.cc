// The file functions the zip library is given, called directly on real files.
#include "archive/zip_file_access.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Opens only a file that already exists; the missing-file test shows nothing is created.
constexpr int kRead = ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING;
// Opens for reading and writing and replaces existing contents, as CreateReplacesAnExistingFile
// shows.
constexpr int kCreate =
    ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE;
// Lacks the read flag, so a read on such a handle fails and sets its error.
constexpr int kWriteOnly = ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE;
// All bits set: what Tell gives on a handle that has failed.
constexpr ZPOS64_T kBadPosition = static_cast<ZPOS64_T>(-1);

class ZipFileAccessTest : public testing::Test {
 protected:
  // Each helper calls through the table with f_.opaque first, the way minizip calls these
  // functions.
  voidpf Open(const std::string& path, int mode) {
    return f_.zopen64_file(f_.opaque, path.c_str(), mode);
  }
  uLong Read(voidpf h, void* buffer, uLong n) { return f_.zread_file(f_.opaque, h, buffer, n); }
  uLong Write(voidpf h, const std::string& bytes) {
    return f_.zwrite_file(f_.opaque, h, bytes.data(), static_cast<uLong>(bytes.size()));
  }
  ZPOS64_T Tell(voidpf h) { return f_.ztell64_file(f_.opaque, h); }
  long Seek(voidpf h, ZPOS64_T offset, int origin) {
    return f_.zseek64_file(f_.opaque, h, offset, origin);
  }
  int Close(voidpf h) { return f_.zclose_file(f_.opaque, h); }
  int Error(voidpf h) { return f_.zerror_file(f_.opaque, h); }

  zlib_filefunc64_def f_ = archive::ZipFileFunctions();
  TempDir dir_;
};

TEST_F(ZipFileAccessTest, TableHasAllFunctionsAndNoOpaque) {
  EXPECT_NE(f_.zopen64_file, nullptr);
  EXPECT_NE(f_.zread_file, nullptr);
  EXPECT_NE(f_.zwrite_file, nullptr);
  EXPECT_NE(f_.ztell64_file, nullptr);
  EXPECT_NE(f_.zseek64_file, nullptr);
  EXPECT_NE(f_.zclose_file, nullptr);
  EXPECT_NE(f_.zerror_file, nullptr);
  EXPECT_EQ(f_.opaque, nullptr);
}

TEST_F(ZipFileAccessTest, ReadsSeeksAndTells) {
  WriteFileBytes(dir_.path() / "a.zip", "0123456789");
  voidpf h = Open(dir_.Child("a.zip"), kRead);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Error(h), 0);
  char buffer[4] = {};
  ASSERT_EQ(Read(h, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(Tell(h), 4u);
  // The offset type is unsigned, yet -3 from the end of 10 bytes lands at 7, so the value is taken
  // as signed.
  EXPECT_EQ(Seek(h, static_cast<ZPOS64_T>(-3), ZLIB_FILEFUNC_SEEK_END), 0);
  EXPECT_EQ(Tell(h), 7u);
  EXPECT_EQ(Seek(h, 2, ZLIB_FILEFUNC_SEEK_CUR), 0);
  EXPECT_EQ(Tell(h), 9u);
  EXPECT_EQ(Seek(h, 1, ZLIB_FILEFUNC_SEEK_SET), 0);
  ASSERT_EQ(Read(h, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "1234");
  // The end of the file is not a failure.
  ASSERT_EQ(Seek(h, 0, ZLIB_FILEFUNC_SEEK_END), 0);
  EXPECT_EQ(Read(h, buffer, 4), 0u);
  EXPECT_EQ(Error(h), 0);
  EXPECT_EQ(Close(h), 0);
}

TEST_F(ZipFileAccessTest, UnknownSeekOriginLeavesTheFileAlone) {
  WriteFileBytes(dir_.path() / "a.zip", "0123456789");
  voidpf h = Open(dir_.Child("a.zip"), kRead);
  ASSERT_EQ(Seek(h, 5, ZLIB_FILEFUNC_SEEK_SET), 0);
  // Origin 3 is none of SET, CUR or END; the call returns -1 and the position stays at 5.
  EXPECT_EQ(Seek(h, 1, 3), -1);
  EXPECT_EQ(Tell(h), 5u);
  EXPECT_EQ(Error(h), 0);  // not a failed file call
  Close(h);
}

TEST_F(ZipFileAccessTest, MissingFileYieldsAHandleThatFailsEveryCall) {
  voidpf h = Open(dir_.Child("missing.zip"), kRead);
  // The open does not give null: its failure is kept in the handle, Error reports it and every
  // later call fails.
  ASSERT_NE(h, nullptr);
  EXPECT_NE(Error(h), 0);
  char buffer[4];
  EXPECT_EQ(Read(h, buffer, 4), 0u);
  EXPECT_EQ(Write(h, "x"), 0u);
  EXPECT_EQ(Tell(h), kBadPosition);
  EXPECT_EQ(Seek(h, 0, ZLIB_FILEFUNC_SEEK_SET), -1);
  EXPECT_EQ(Close(h), 0);
  // kRead has no create flag, so the failed open leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing.zip"));
}

TEST_F(ZipFileAccessTest, CreateReplacesAnExistingFile) {
  WriteFileBytes(dir_.path() / "a.zip", "old contents");
  voidpf h = Open(dir_.Child("a.zip"), kCreate);
  ASSERT_EQ(Error(h), 0);
  EXPECT_EQ(Write(h, "new"), 3u);
  EXPECT_EQ(Tell(h), 3u);
  ASSERT_EQ(Seek(h, 0, ZLIB_FILEFUNC_SEEK_SET), 0);
  char buffer[8] = {};
  EXPECT_EQ(Read(h, buffer, sizeof buffer), 3u);
  EXPECT_EQ(Close(h), 0);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "a.zip"), "new");
}

TEST_F(ZipFileAccessTest, ReadOnlyOpeningRefusesWrites) {
  WriteFileBytes(dir_.path() / "a.zip", "keep");
  voidpf h = Open(dir_.Child("a.zip"), kRead);
  EXPECT_EQ(Write(h, "x"), 0u);
  EXPECT_NE(Error(h), 0);
  Close(h);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "a.zip"), "keep");
}

TEST_F(ZipFileAccessTest, OneFailedCallStopsEveryLaterCall) {
  voidpf h = Open(dir_.Child("w.zip"), kWriteOnly);
  ASSERT_EQ(Error(h), 0);
  EXPECT_EQ(Write(h, "abc"), 3u);
  char buffer[4];
  EXPECT_EQ(Read(h, buffer, 4), 0u);  // not opened for reading
  EXPECT_NE(Error(h), 0);
  // The file itself is fine, but the handle refuses to go on.
  EXPECT_EQ(Tell(h), kBadPosition);
  EXPECT_EQ(Seek(h, 0, ZLIB_FILEFUNC_SEEK_SET), -1);
  EXPECT_EQ(Write(h, "def"), 0u);
  Close(h);
  // The first failure sticks, so only the 3 bytes written before it reach the file.
  EXPECT_EQ(ReadFileBytes(dir_.path() / "w.zip"), "abc");
}

TEST_F(ZipFileAccessTest, FailedSeekStopsLaterCalls) {
  WriteFileBytes(dir_.path() / "a.zip", "0123456789");
  voidpf h = Open(dir_.Child("a.zip"), kRead);
  EXPECT_EQ(Seek(h, static_cast<ZPOS64_T>(-5), ZLIB_FILEFUNC_SEEK_SET), -1);  // before the start
  // A failed seek sets the error just like a failed read or write.
  EXPECT_NE(Error(h), 0);
  char buffer[4];
  EXPECT_EQ(Read(h, buffer, 4), 0u);
  Close(h);
}

// Close takes null and returns 0, as for a normal close.
TEST_F(ZipFileAccessTest, CloseOfNullRecordIsHarmless) { EXPECT_EQ(Close(nullptr), 0); }

TEST_F(ZipFileAccessTest, TakesNonAsciiAndLongFormPaths) {
  const std::string name = "\xD0\xB0\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2.zip";  // архив.zip
  voidpf h = Open(dir_.Child(name), kCreate);
  ASSERT_EQ(Error(h), 0);
  EXPECT_EQ(Write(h, "data"), 4u);
  Close(h);
  // Reading back through a UTF-8 path shows that the handle took the name's bytes as UTF-8.
  EXPECT_EQ(
      ReadFileBytes(dir_.path() / std::filesystem::path(std::u8string(name.begin(), name.end()))),
      "data");
  h = Open("\\\\?\\" + dir_.Child(name), kRead);
  EXPECT_EQ(Error(h), 0);
  Close(h);
}

}  // namespace
