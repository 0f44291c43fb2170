/*
 * POSIX-only tests that leftover cleanup and the run lock treat symbolic links as links and
 * survive a killed holder. The fixture makes an Upload folder and, beside it, an outside tree of
 * known files. The cleanup tests place links with leftover names in Upload, run RemoveLeftovers,
 * and then check three things: Upload is empty, the outside files still hold their bytes, and each
 * removal was logged. The lock tests use fork and a pipe so that the parent probes the lock only
 * once the child holds it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/leftover_cleanup.h"
#include "platform/file_lock.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Members are initialised in declaration order, so dir_ comes first: upload_ and outside_ are
// built from dir_.path().
class LeftoverCleanupPosixTest : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    fs::create_directories(upload_);
    fs::create_directories(outside_ / "inner");
    WriteFileBytes(outside_ / "kept.txt", "kept");
    WriteFileBytes(outside_ / "inner" / "kept2.txt", "kept2");
  }

  // Counts exact "Removed leftover <path>" lines, so a test can require one message per removal
  // rather than just any match.
  std::size_t CountLoggedRemoval(const fs::path& path) const {
    const std::vector<std::string> messages = LoggedMessages();
    return static_cast<std::size_t>(
        std::count(messages.begin(), messages.end(), "Removed leftover " + path.string()));
  }

  testing_support::TempDir dir_;
  fs::path upload_ = dir_.path() / "Upload";
  fs::path outside_ = dir_.path() / "outside";
};

// Links named like a staging folder or a marked archive go as links; what they point at stays.
TEST_F(LeftoverCleanupPosixTest, LinksAreRemovedAsLinks) {
  // Three link cases: a staging-shaped name pointing at a folder, one pointing at a file, and a
  // .zip link that the .pending mark written below makes a marked archive.
  const fs::path folderLink = upload_ / "vlift_0123456789AB_121326_051500";
  const fs::path fileLink = upload_ / "vlift_0123456789AC_121326_051500";
  const fs::path archiveLink = upload_ / "vlift_0123456789AD_121326_051500.zip";
  fs::create_directory_symlink(outside_, folderLink);
  fs::create_symlink(outside_ / "kept.txt", fileLink);
  fs::create_symlink(outside_ / "kept.txt", archiveLink);
  WriteFileBytes(upload_ / "vlift_0123456789AD_121326_051500.pending", "x");

  driver::RemoveLeftovers(upload_.string());

  // An empty Upload also shows that the .pending mark went, though the loop below checks messages
  // only for the three links.
  EXPECT_TRUE(fs::is_empty(upload_));
  EXPECT_EQ(ReadFileBytes(outside_ / "kept.txt"), "kept");
  EXPECT_EQ(ReadFileBytes(outside_ / "inner" / "kept2.txt"), "kept2");
  for (const fs::path& link : {folderLink, fileLink, archiveLink}) {
    EXPECT_EQ(CountLoggedRemoval(link), 1u) << link;
  }
}

// Links inside a leftover staging folder are removed as links too.
TEST_F(LeftoverCleanupPosixTest, LinksInsideAStagingFolderAreNotFollowed) {
  // The staging folder holds a folder link one level down and a file link at its top, and neither
  // may be followed.
  const fs::path staging = upload_ / "vlift_0123456789AB_121326_051500";
  fs::create_directories(staging / "sub");
  fs::create_directory_symlink(outside_, staging / "sub" / "dirlink");
  fs::create_symlink(outside_ / "kept.txt", staging / "filelink");
  driver::RemoveLeftovers(upload_.string());
  EXPECT_TRUE(fs::is_empty(upload_));
  EXPECT_EQ(ReadFileBytes(outside_ / "kept.txt"), "kept");
  EXPECT_EQ(ReadFileBytes(outside_ / "inner" / "kept2.txt"), "kept2");
}

// A holder that is killed leaves its lock file, unlocked: the next run takes it over.
TEST(FileLockPosixTest, KilledHolderReleasesTheLock) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("run.lock");
  int ready[2];
  // The child reports through this pipe whether it took the lock, so the parent's probe cannot run
  // before the child holds it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FileLock lock;
    const char answer = platform::TryLockFile(path, lock) == platform::kErrorSuccess ? 'y' : 'n';
    // If the report cannot be written, the child exits and the parent's read sees end of file,
    // failing the ASSERT.
    if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
    // The child sleeps holding the lock until the SIGKILL below.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // The parent has closed its write end, so a child that dies early gives end of file here instead
  // of a read that blocks forever.
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');

  platform::FileLock lock;
  // While the child is alive, the parent is refused with a sharing violation.
  EXPECT_EQ(platform::TryLockFile(path, lock), platform::kErrorSharingViolation);
  ::kill(child, SIGKILL);
  int status = 0;
  // Reaping the child ensures its process, and with it the lock, is gone before the retry.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::exists(path));  // left by the killed holder
  // The killed holder's file is still there but unlocked, so this run takes it over; Release then
  // deletes it.
  EXPECT_EQ(platform::TryLockFile(path, lock), platform::kErrorSuccess);
  lock.Release();
  EXPECT_FALSE(fs::exists(path));
}

// A link in the lock file's place is refused, never followed.
TEST(FileLockPosixTest, LinkIsRefused) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "target";
  WriteFileBytes(target, "target");
  fs::create_symlink(target, dir.path() / "run.lock");
  platform::FileLock lock;
  // A link in the lock's place is refused, the target's bytes are unchanged and the link itself is
  // left in place.
  EXPECT_NE(platform::TryLockFile(dir.Child("run.lock"), lock), platform::kErrorSuccess);
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_EQ(ReadFileBytes(target), "target");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "run.lock"));
}

}  // namespace
