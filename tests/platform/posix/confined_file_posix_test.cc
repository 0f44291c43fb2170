// A symbolic link anywhere in the path of a confined file makes the call fail; nothing is ever
// written through it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/confined_file.h"
#include "platform/locations.h"
#include "platform/reparse_point.h"
#include "support/temp_dir.h"

namespace {

using platform::FileAccess;
using platform::FileDisposition;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

// Opens path through CreateConfinedFile for reading and writing and, only when that succeeds,
// writes "written" into it, so a test can see afterwards which file was reached; the opening's
// error is returned unchanged.
platform::Win32Error Create(const std::string& path, FileDisposition disposition) {
  platform::File file;
  const platform::Win32Error error =
      platform::CreateConfinedFile(path, FileAccess::kReadWrite, disposition, platform::kShareRead,
                                   platform::kFileAttributeNormal, file);
  if (error == 0) {
    EXPECT_EQ(file.WriteAll("written"), 0u);
  }
  return error;
}

// Each test gets a fresh temporary folder with an empty "outside", where links point, and
// "inside/dest", where files are meant to land.
class ConfinedFilePosixTest : public testing::Test {
 protected:
  ConfinedFilePosixTest() {
    fs::create_directories(dir_.path() / "outside");
    fs::create_directories(dir_.path() / "inside" / "dest");
  }
  bool OutsideIsEmpty() const { return fs::is_empty(dir_.path() / "outside"); }

  TempDir dir_;
};

TEST_F(ConfinedFilePosixTest, LinkAsTheFolderOrHigherUpRefuses) {
  // inside/link leads to outside and up leads to inside, so the first path has the link as the
  // file's own folder and the second has it two levels higher.
  fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "inside" / "link");
  fs::create_directory_symlink(dir_.path() / "inside", dir_.path() / "up");
  const std::string viaLastFolder = dir_.Child("inside/link/file.txt");
  const std::string viaUpperFolder = dir_.Child("up/dest/file.txt");
  for (const std::string& path : {viaLastFolder, viaUpperFolder}) {
    SCOPED_TRACE(path);
    // The calls other than Create take no disposition, so each of them is simply made twice per
    // path.
    for (FileDisposition disposition :
         {FileDisposition::kCreateNew, FileDisposition::kCreateAlways}) {
      EXPECT_EQ(Create(path, disposition), platform::kErrorCantResolveFilename);
      EXPECT_EQ(platform::SetConfinedFileAttributes(path, platform::kFileAttributeReadOnly),
                platform::kErrorCantResolveFilename);
      EXPECT_EQ(platform::RemoveConfinedFile(path), platform::kErrorCantResolveFilename);
      EXPECT_EQ(platform::MakeConfinedDirectory(path), platform::kErrorCantResolveFilename);
      EXPECT_EQ(platform::SetConfinedReadOnly(path, true), platform::kErrorCantResolveFilename);
    }
  }
  // No call reached the links' targets, and the real folder behind up got no file either.
  EXPECT_TRUE(OutsideIsEmpty());
  EXPECT_FALSE(fs::exists(dir_.path() / "inside" / "dest" / "file.txt"));
}

TEST_F(ConfinedFilePosixTest, LinkAsTheNameIsNeverWrittenThrough) {
  const fs::path target = dir_.path() / "outside" / "target.txt";
  WriteFileBytes(target, "keep");
  const fs::path link = dir_.path() / "inside" / "dest" / "file.txt";
  fs::create_symlink(target, link);
  const std::string path = dir_.Child("inside/dest/file.txt");

  // With kCreateNew an existing link counts as an existing name, so the call fails with
  // file-exists instead of opening the target.
  EXPECT_EQ(Create(path, FileDisposition::kCreateNew), platform::kErrorFileExists);
  EXPECT_EQ(platform::SetConfinedFileAttributes(path, platform::kFileAttributeReadOnly),
            platform::kErrorCantResolveFilename);
  EXPECT_EQ(ReadFileBytes(target), "keep");
  // Replacing replaces the link itself.
  EXPECT_EQ(Create(path, FileDisposition::kCreateAlways), 0u);
  // The name now holds a regular file with "written", while the target outside keeps its old
  // content.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(link), "written");
  EXPECT_EQ(ReadFileBytes(target), "keep");
}

TEST_F(ConfinedFilePosixTest, RemoveTakesALinkItselfAway) {
  const fs::path target = dir_.path() / "outside" / "target.txt";
  WriteFileBytes(target, "keep");
  fs::create_symlink(target, dir_.path() / "inside" / "dest" / "file.txt");
  // symlink_status looks at the link itself; exists on a plain path would follow it to the target,
  // which is still there.
  EXPECT_EQ(platform::RemoveConfinedFile(dir_.Child("inside/dest/file.txt")), 0u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path() / "inside" / "dest" / "file.txt")));
  EXPECT_EQ(ReadFileBytes(target), "keep");
}

TEST_F(ConfinedFilePosixTest, HardLinkedNameIsReplacedNotWrittenThrough) {
  const fs::path target = dir_.path() / "outside" / "target.txt";
  WriteFileBytes(target, "keep");
  // A hard link shares the target's data, so writing in place would change target.txt too; the
  // kept "keep" shows the name got a new file.
  fs::create_hard_link(target, dir_.path() / "inside" / "dest" / "file.txt");
  EXPECT_EQ(Create(dir_.Child("inside/dest/file.txt"), FileDisposition::kCreateAlways), 0u);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "inside" / "dest" / "file.txt"), "written");
  EXPECT_EQ(ReadFileBytes(target), "keep");
}

TEST_F(ConfinedFilePosixTest, NewFilesAreOwnerOnly) {
  const std::string path = dir_.Child("inside/dest/mode.bin");
  ASSERT_EQ(Create(path, FileDisposition::kCreateNew), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 07777 keeps only permission and special bits; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  platform::File file;
  ASSERT_EQ(platform::CreateConfinedFile(dir_.Child("inside/dest/ro.bin"), FileAccess::kWrite,
                                         FileDisposition::kCreateNew, 0,
                                         platform::kFileAttributeReadOnly, file),
            0u);
  ASSERT_EQ(::stat(dir_.Child("inside/dest/ro.bin").c_str(), &st), 0);
  // The read-only attribute takes away the owner's write bit as well, giving 0400, even though the
  // file was opened for writing.
  EXPECT_EQ(st.st_mode & 07777, 0400u);
}

TEST_F(ConfinedFilePosixTest, RelativePathsStartAtTheWorkingFolder) {
  const fs::path previous = fs::current_path();
  // The working folder is restored before any check runs, so no later test is left inside the
  // temporary folder.
  fs::current_path(dir_.path());
  const platform::Win32Error created = Create("inside/dest/rel.txt", FileDisposition::kCreateNew);
  fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "rel-link");
  const platform::Win32Error viaLink = Create("rel-link/x.txt", FileDisposition::kCreateNew);
  fs::current_path(previous);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(ReadFileBytes(dir_.path() / "inside" / "dest" / "rel.txt"), "written");
  EXPECT_EQ(viaLink, platform::kErrorCantResolveFilename);
  EXPECT_TRUE(OutsideIsEmpty());
}

}  // namespace
