// Runs against the real file system of the target being tested.
#include "platform/confined_file.h"

#include <gtest/gtest.h>

#include "platform/locations.h"
#include "platform/reparse_point.h"
#include "support/temp_dir.h"

namespace {

using platform::FileAccess;
using platform::FileDisposition;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WriteFileBytes;

// Opens for read and write, sharing read and delete. Disposition and attributes are chosen by each
// test.
platform::Win32Error Create(const std::string& path, FileDisposition disposition,
                            std::uint32_t attributes, platform::File& file) {
  return platform::CreateConfinedFile(path, FileAccess::kReadWrite, disposition,
                                      platform::kShareRead | platform::kShareDelete, attributes,
                                      file);
}

// If GetPathInfo fails the failure is reported, and the flag is still read from the default
// PathInfo.
bool IsReadOnly(const std::string& path) {
  platform::PathInfo info;
  EXPECT_EQ(platform::GetPathInfo(path, info), 0u) << path;
  return info.isReadOnly;
}

TEST(ConfinedFileTest, CreatesNewFilesOnly) {
  TempDir dir;
  const std::string path = dir.Child("new.bin");
  {
    platform::File file;
    ASSERT_EQ(Create(path, FileDisposition::kCreateNew, platform::kFileAttributeNormal, file), 0u);
    EXPECT_EQ(file.WriteAll("payload"), 0u);
  }
  EXPECT_EQ(ReadFileBytes(dir.path() / "new.bin"), "payload");
  EXPECT_FALSE(IsReadOnly(path));

  // A second kCreateNew on the same path must fail with kErrorFileExists, leave the File closed
  // and keep the first contents.
  platform::File again;
  EXPECT_EQ(Create(path, FileDisposition::kCreateNew, platform::kFileAttributeNormal, again),
            platform::kErrorFileExists);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(ReadFileBytes(dir.path() / "new.bin"), "payload");
}

TEST(ConfinedFileTest, CreateAlwaysReplacesAFile) {
  TempDir dir;
  WriteFileBytes(dir.path() / "old.txt", "old and longer contents");
  platform::File file;
  // The existing 23-byte file becomes the 3-byte "new", so kCreateAlways truncates rather than
  // overwriting in place.
  ASSERT_EQ(platform::CreateConfinedFile(dir.Child("old.txt"), FileAccess::kWrite,
                                         FileDisposition::kCreateAlways, platform::kShareNone,
                                         platform::kFileAttributeNormal, file),
            0u);
  EXPECT_EQ(file.WriteAll("new"), 0u);
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir.path() / "old.txt"), "new");
}

TEST(ConfinedFileTest, OtherDispositionsAreRefused) {
  TempDir dir;
  for (FileDisposition disposition :
       {FileDisposition::kOpenExisting, FileDisposition::kOpenAlways}) {
    platform::File file;
    // Only the two create dispositions are accepted. Open dispositions give kErrorInvalidParameter
    // and create nothing.
    EXPECT_EQ(Create(dir.Child("x"), disposition, platform::kFileAttributeNormal, file),
              platform::kErrorInvalidParameter);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(ConfinedFileTest, ReadOnlyAttributeAtCreationStillLetsTheCreatorWrite) {
  TempDir dir;
  const std::string path = dir.Child("ro.bin");
  {
    platform::File file;
    // The read-only attribute only applies to later opens; the handle made here can still write.
    ASSERT_EQ(Create(path, FileDisposition::kCreateNew,
                     platform::kFileAttributeReadOnly | platform::kFileAttributeArchive, file),
              0u);
    EXPECT_EQ(file.WriteAll("bytes"), 0u);
  }
  EXPECT_EQ(ReadFileBytes(Utf8Path(path)), "bytes");
  EXPECT_TRUE(IsReadOnly(path));
  // A read-only file is removed all the same: it is the caller's own.
  EXPECT_EQ(platform::RemoveConfinedFile(path), 0u);
  EXPECT_FALSE(std::filesystem::exists(Utf8Path(path)));
}

TEST(ConfinedFileTest, AttributesSetTheReadOnlyBitBothWays) {
  TempDir dir;
  const std::string path = dir.Child("file.txt");
  WriteFileBytes(Utf8Path(path), "x");
  // Setting read-only plus archive marks the file read-only, and setting archive alone clears it
  // again.
  ASSERT_EQ(platform::SetConfinedFileAttributes(
                path, platform::kFileAttributeReadOnly | platform::kFileAttributeArchive),
            0u);
  EXPECT_TRUE(IsReadOnly(path));
  ASSERT_EQ(platform::SetConfinedFileAttributes(path, platform::kFileAttributeArchive), 0u);
  EXPECT_FALSE(IsReadOnly(path));
  // A missing path fails with kErrorFileNotFound rather than creating anything.
  EXPECT_EQ(platform::SetConfinedFileAttributes(dir.Child("missing"), 0),
            platform::kErrorFileNotFound);
}

TEST(ConfinedFileTest, ReadOnlyIsSetAndClearedAlone) {
  TempDir dir;
  const std::string path = dir.Child("file.txt");
  WriteFileBytes(Utf8Path(path), "x");
  ASSERT_EQ(platform::SetConfinedReadOnly(path, true), 0u);
  EXPECT_TRUE(IsReadOnly(path));
  ASSERT_EQ(platform::SetConfinedReadOnly(path, false), 0u);
  EXPECT_FALSE(IsReadOnly(path));
  EXPECT_EQ(ReadFileBytes(Utf8Path(path)), "x");
  EXPECT_EQ(platform::SetConfinedReadOnly(dir.Child("missing"), true),
            platform::kErrorFileNotFound);
}

TEST(ConfinedFileTest, MakesAFolderOnlyWhereNoneIs) {
  TempDir dir;
  const std::string folder = dir.Child("made");
  EXPECT_EQ(platform::MakeConfinedDirectory(folder), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(folder)));
  // A second call on the same folder reports kErrorAlreadyExists.
  EXPECT_EQ(platform::MakeConfinedDirectory(folder), platform::kErrorAlreadyExists);
  // Two missing levels fail with kErrorPathNotFound, because the parent is not created here.
  EXPECT_EQ(platform::MakeConfinedDirectory(
                platform::JoinHostPath(platform::JoinHostPath(dir.Child("missing"), "a"), "b")),
            platform::kErrorPathNotFound);
}

TEST(ConfinedFileTest, MissingFolderAndBadNamesFail) {
  TempDir dir;
  platform::File file;
  const std::string inMissing = platform::JoinHostPath(dir.Child("missing"), "x");
  EXPECT_EQ(Create(inMissing, FileDisposition::kCreateNew, platform::kFileAttributeNormal, file),
            platform::kErrorPathNotFound);
  // Removing a path that does not exist fails; only a non-zero code is checked.
  EXPECT_NE(platform::RemoveConfinedFile(dir.Child("nothing-here")), 0u);
  // The joined path ends in an empty name, and creating it must fail with some error.
  EXPECT_NE(Create(platform::JoinHostPath(dir.Child(""), ""), FileDisposition::kCreateNew,
                   platform::kFileAttributeNormal, file),
            0u);
}

TEST(ConfinedFileTest, TakesNonAsciiNamesAndTheLongPathPrefix) {
  TempDir dir;
  // A name with multi-byte UTF-8 characters, checking that non-ASCII names survive the conversion.
  const std::string name =
      "Stra\xC3\x9F"
      "e-\xD0\x94.txt";
  platform::File file;
  // Created with the long-path prefix, then found and removed through the same path without the
  // prefix.
  ASSERT_EQ(Create("\\\\?\\" + dir.Child(name), FileDisposition::kCreateNew,
                   platform::kFileAttributeNormal, file),
            0u);
  file.Close();
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(dir.Child(name))));
  EXPECT_EQ(platform::RemoveConfinedFile(dir.Child(name)), 0u);
}

}  // namespace
