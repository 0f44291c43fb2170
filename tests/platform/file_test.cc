// Runs against the real file system of the target being tested.
#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// MakeDirectory creates exactly one level and returns Win32 codes; a name already taken gives
// kErrorAlreadyExists whether a folder or a file holds it.
TEST(MakeDirectoryTest, CreatesOneLevelAndReportsWin32Codes) {
  TempDir dir;
  const std::string folder = dir.Child("data");
  EXPECT_EQ(platform::MakeDirectory(folder), platform::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data"));
  // The second call on the same path is the duplicate case.
  EXPECT_EQ(platform::MakeDirectory(folder), platform::kErrorAlreadyExists);

  WriteFileBytes(dir.path() / "plain", "x");
  // A plain file occupies the name, and the same code as for an existing folder comes back.
  EXPECT_EQ(platform::MakeDirectory(dir.Child("plain")), platform::kErrorAlreadyExists);

  // Missing parents are not created.
  EXPECT_EQ(platform::MakeDirectory(platform::JoinHostPath(dir.Child("missing"), "child")),
            platform::kErrorPathNotFound);
  // A parent that is a file.
  EXPECT_EQ(platform::MakeDirectory(platform::JoinHostPath(dir.Child("plain"), "child")),
            platform::kErrorPathNotFound);
}

TEST(MakeDirectoryTest, AcceptsTheLongPathPrefix) {
  TempDir dir;
  const std::string folder = dir.Child("long");
  // The extended-length prefix is put in front of an ordinary path, and the folder must appear
  // under the unprefixed name.
  const std::string prefixed = "\\\\?\\" + folder;
  EXPECT_EQ(platform::MakeDirectory(prefixed), platform::kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "long"));
}

TEST(MakeDirectoryTest, KeepsNonAsciiNames) {
  TempDir dir;
  const std::string name = "caf\xC3\xA9-\xE6\x96\x87";
  ASSERT_EQ(platform::MakeDirectory(dir.Child(name)), platform::kErrorSuccess);
  // The expected path is built from the same bytes as a u8string, so std::filesystem reads them as
  // UTF-8 and not in the narrow code page; a folder created under any other encoding would fail
  // this check.
  EXPECT_TRUE(std::filesystem::is_directory(
      dir.path() / std::filesystem::path(std::u8string(name.begin(), name.end()))));
}

// Each block's File is destroyed at its closing brace, so the first handle is released before the
// second open, and the test relies on that release for the final read to see both lines.
TEST(OpenForAppendTest, CreatesThenAppends) {
  TempDir dir;
  const std::string path = dir.Child("log.txt");
  {
    platform::File file;
    ASSERT_EQ(platform::OpenForAppend(path, file), platform::kErrorSuccess);
    EXPECT_EQ(file.WriteAll("one\r\n"), platform::kErrorSuccess);
  }
  {
    platform::File file;
    ASSERT_EQ(platform::OpenForAppend(path, file), platform::kErrorSuccess);
    EXPECT_EQ(file.WriteAll("two\r\n"), platform::kErrorSuccess);
  }
  // The second opening appended instead of truncating, so both lines are there in order.
  EXPECT_EQ(ReadFileBytes(dir.path() / "log.txt"), "one\r\ntwo\r\n");
}

// Two handles are open at the same time: the second open must be allowed while the first is held,
// and each write must land at the current end, so "a" then "b" gives "ab" rather than "b"
// overwriting "a".
TEST(OpenForAppendTest, TwoOpenersShareTheFile) {
  TempDir dir;
  const std::string path = dir.Child("shared.txt");
  platform::File first;
  platform::File second;
  ASSERT_EQ(platform::OpenForAppend(path, first), platform::kErrorSuccess);
  ASSERT_EQ(platform::OpenForAppend(path, second), platform::kErrorSuccess);
  EXPECT_EQ(first.WriteAll("a"), platform::kErrorSuccess);
  EXPECT_EQ(second.WriteAll("b"), platform::kErrorSuccess);
  first.Close();
  second.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "shared.txt"), "ab");
}

TEST(OpenForAppendTest, FailsInAMissingFolder) {
  TempDir dir;
  platform::File file;
  EXPECT_EQ(platform::OpenForAppend(platform::JoinHostPath(dir.Child("missing"), "log.txt"), file),
            platform::kErrorPathNotFound);
  // A failed open leaves the File closed, and writing through it gives kErrorInvalidHandle instead
  // of writing anywhere.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.WriteAll("x"), platform::kErrorInvalidHandle);
}

TEST(FileTest, MovingTransfersOwnership) {
  TempDir dir;
  platform::File file;
  ASSERT_EQ(platform::OpenForAppend(dir.Child("moved.txt"), file), platform::kErrorSuccess);
  // After the move only moved holds the handle; the moved-from file reports closed, so the handle
  // is released once, through moved.
  platform::File moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.WriteAll("kept"), platform::kErrorSuccess);
  moved.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "moved.txt"), "kept");
}

}  // namespace

namespace {

using platform::File;
using platform::FileAccess;
using platform::FileDisposition;
using platform::SeekOrigin;

// Every OpenFile test shares this helper, which fixes the share mode to kShareRead so only access
// and disposition vary.
platform::Win32Error Open(const std::string& path, FileAccess access, FileDisposition disposition,
                          File& file) {
  return platform::OpenFile(path, access, disposition, platform::kShareRead, file);
}

TEST(OpenFileTest, DispositionsOnMissingAndExistingFiles) {
  const struct {
    FileDisposition disposition;
    platform::Win32Error whenMissing;
    platform::Win32Error whenPresent;
    // Zero is success in the codes; kCreateAlways is the only disposition that empties the present
    // file.
    const char* contentAfter;  // of a present file holding "old", after opening it
  } cases[] = {
      {FileDisposition::kCreateNew, 0, platform::kErrorFileExists, "old"},
      {FileDisposition::kCreateAlways, 0, 0, ""},
      {FileDisposition::kOpenExisting, platform::kErrorFileNotFound, 0, "old"},
      {FileDisposition::kOpenAlways, 0, 0, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.disposition));
    // A fresh TempDir per case matters: a previous case that succeeded on "missing" created that
    // file, and reusing the folder would turn the next missing-file check into a present-file one.
    TempDir dir;
    File missing;
    EXPECT_EQ(Open(dir.Child("missing"), FileAccess::kReadWrite, c.disposition, missing),
              c.whenMissing);
    // The File is open exactly when the call returned zero.
    EXPECT_EQ(missing.IsOpen(), c.whenMissing == 0);
    WriteFileBytes(dir.path() / "present", "old");
    File present;
    EXPECT_EQ(Open(dir.Child("present"), FileAccess::kReadWrite, c.disposition, present),
              c.whenPresent);
    // The handle is closed before the read so the check sees the file as left by the opening.
    present.Close();
    EXPECT_EQ(ReadFileBytes(dir.path() / "present"), c.contentAfter);
  }
}

TEST(OpenFileTest, MissingFolderAndFolderAsFile) {
  TempDir dir;
  File file;
  EXPECT_EQ(Open(platform::JoinHostPath(dir.Child("nowhere"), "f"), FileAccess::kRead,
                 FileDisposition::kOpenExisting, file),
            platform::kErrorPathNotFound);
  // Child("") names the temp folder itself, and opening a folder as a file is refused with
  // kErrorAccessDenied.
  EXPECT_EQ(Open(dir.Child(""), FileAccess::kRead, FileDisposition::kOpenExisting, file),
            platform::kErrorAccessDenied);
}

// Trace: ten bytes are written; Seek(-4, kEnd) gives 10 - 4 = 6; reading into an 8-byte buffer
// returns only the 4 bytes "6789", and the next read returns 0 at the end; Seek(2, kBegin) then
// Seek(3, kCurrent) gives 5; Size stays 10 whatever the position.
TEST(FileTest, ReadsWritesAndSeeks) {
  TempDir dir;
  File file;
  ASSERT_EQ(Open(dir.Child("data"), FileAccess::kReadWrite, FileDisposition::kCreateNew, file), 0u);
  std::uint32_t done = 0;
  EXPECT_EQ(file.Write("0123456789", 10, done), 0u);
  EXPECT_EQ(done, 10u);
  std::int64_t position = -1;
  EXPECT_EQ(file.Seek(-4, SeekOrigin::kEnd, position), 0u);
  EXPECT_EQ(position, 6);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer, done), 0u);
  EXPECT_EQ(std::string(buffer, done), "6789");
  EXPECT_EQ(file.Read(buffer, sizeof buffer, done), 0u);
  EXPECT_EQ(done, 0u);  // end of file
  EXPECT_EQ(file.Seek(2, SeekOrigin::kBegin, position), 0u);
  EXPECT_EQ(file.Seek(3, SeekOrigin::kCurrent, position), 0u);
  EXPECT_EQ(position, 5);
  std::int64_t size = 0;
  EXPECT_EQ(file.Size(size), 0u);
  EXPECT_EQ(size, 10);
  // A seek that would land before byte 0 is refused: -1 from the start, and -11 from the end of a
  // 10-byte file, which gives -1.
  EXPECT_EQ(file.Seek(-1, SeekOrigin::kBegin, position), platform::kErrorNegativeSeek);
  EXPECT_EQ(file.Seek(-11, SeekOrigin::kEnd, position), platform::kErrorNegativeSeek);
}

TEST(FileTest, WritesThroughAReadOnlyOpeningAreRefused) {
  TempDir dir;
  WriteFileBytes(dir.path() / "kept", "old");
  File file;
  ASSERT_EQ(Open(dir.Child("kept"), FileAccess::kRead, FileDisposition::kOpenExisting, file), 0u);
  // done starts at 7 so the test proves a refused Write sets it back to 0.
  std::uint32_t done = 7;
  EXPECT_EQ(file.Write("new", 3, done), platform::kErrorAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file.WriteAll("new"), platform::kErrorAccessDenied);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept"), "old");
}

// GetPathInfo reports a 5-byte file as not a directory and not read-only; Child("") names the temp
// folder, and a missing name gives kErrorFileNotFound.
TEST(PathInfoTest, DescribesFilesAndFolders) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", "12345");
  platform::PathInfo info;
  ASSERT_EQ(platform::GetPathInfo(dir.Child("file"), info), 0u);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_FALSE(info.isReadOnly);
  EXPECT_EQ(info.size, 5);
  ASSERT_EQ(platform::GetPathInfo(dir.Child(""), info), 0u);
  EXPECT_TRUE(info.isDirectory);
  EXPECT_EQ(platform::GetPathInfo(dir.Child("missing"), info), platform::kErrorFileNotFound);

  // SetReadOnly works in both directions, and each change shows up in the next GetPathInfo.
  ASSERT_EQ(platform::SetReadOnly(dir.Child("file"), true), 0u);
  ASSERT_EQ(platform::GetPathInfo(dir.Child("file"), info), 0u);
  EXPECT_TRUE(info.isReadOnly);
  ASSERT_EQ(platform::SetReadOnly(dir.Child("file"), false), 0u);
  ASSERT_EQ(platform::GetPathInfo(dir.Child("file"), info), 0u);
  EXPECT_FALSE(info.isReadOnly);
}

TEST(RemoveTest, RemovesFilesAndEmptyFolders) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", "x");
  std::filesystem::create_directories(dir.path() / "full" / "inner");
  EXPECT_EQ(platform::RemoveFile(dir.Child("file")), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "file"));
  EXPECT_EQ(platform::RemoveFile(dir.Child("file")), platform::kErrorFileNotFound);
  // Only a nonzero result is required for a folder passed to RemoveFile; the exact code is not
  // fixed.
  EXPECT_NE(platform::RemoveFile(dir.Child("full")), 0u);  // a folder is not a file
  WriteFileBytes(dir.path() / "kept", "x");
  ASSERT_EQ(platform::SetReadOnly(dir.Child("kept"), true), 0u);
  // A read-only file refuses deletion with kErrorAccessDenied and keeps its bytes; clearing the
  // flag afterwards lets the same call succeed.
  EXPECT_EQ(platform::RemoveFile(dir.Child("kept")), platform::kErrorAccessDenied);
  EXPECT_EQ(ReadFileBytes(dir.path() / "kept"), "x");
  ASSERT_EQ(platform::SetReadOnly(dir.Child("kept"), false), 0u);
  EXPECT_EQ(platform::RemoveFile(dir.Child("kept")), 0u);
  // full still contains inner, so it is not empty.
  EXPECT_EQ(platform::RemoveEmptyDirectory(dir.Child("full")), platform::kErrorDirNotEmpty);
  // A file is not a folder, and stays.
  WriteFileBytes(dir.path() / "plain", "x");
  // RemoveEmptyDirectory on a file gives kErrorDirectory.
  EXPECT_EQ(platform::RemoveEmptyDirectory(dir.Child("plain")), platform::kErrorDirectory);
  EXPECT_EQ(ReadFileBytes(dir.path() / "plain"), "x");
  // inner has to go first: full becomes empty only once inner is removed.
  EXPECT_EQ(platform::RemoveEmptyDirectory(platform::JoinHostPath(dir.Child("full"), "inner")), 0u);
  EXPECT_EQ(platform::RemoveEmptyDirectory(dir.Child("full")), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "full"));
}

}  // namespace
