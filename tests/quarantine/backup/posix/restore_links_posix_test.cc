// Symbolic links around a restore's destination: refused when they are there before the restore,
// harmless when they appear between the check and the create, resolved away for the data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/real_path.h"
#include "quarantine/backup/legacy_backup.h"
#include "quarantine/backup/restore_files.h"
#include "quarantine/backup/restore_legacy_file.h"
#include "quarantine/backup/restore_test_fixture.h"

namespace quarantine {
namespace {

using restore_testing::DestinationLines;
using restore_testing::Exit;
using restore_testing::Failed;
using restore_testing::JoinDestinationLines;
using restore_testing::kArchived;
using restore_testing::kEnter;
using restore_testing::kHasLinks;
using restore_testing::kLegacy;
using restore_testing::kNoLinks;
using restore_testing::Listing;
using restore_testing::MakeFileRows;
using restore_testing::Restored;
using restore_testing::RestoreFilesTest;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

class RestoreLinksTest : public RestoreFilesTest {
 protected:
  RestoreLinksTest() { fs::create_directory(outside_.path() / "target"); }

  std::string Dest(const std::string& relative) const { return root_.Child(relative); }
  bool OutsideIsEmpty() const { return fs::is_empty(outside_.path() / "target"); }

  TempDir outside_;  // where a link points
};

TEST_F(RestoreLinksTest, LinkAsTheFolderOrAboveItRefusesAnArchivedFile) {
  fs::create_directory_symlink(outside_.path() / "target", root_.path() / "link");
  fs::create_directories(outside_.path() / "target" / "dest");
  fs::create_directory_symlink(outside_.path() / "target", root_.path() / "up");
  const std::string zip = Zip({{"C:\\d\\file.exe", "payload"}});
  const FileRows rows = MakeFileRows({{"C:\\d\\file.exe", zip}});
  const struct {
    std::string folder;
    std::string linkPath;
    std::string linkName;
  } cases[] = {{Dest("link"), Dest("link"), "link"}, {Dest("up/dest"), Dest("up"), "up"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    SetUp();
    std::uint32_t count = 0;
    EXPECT_EQ(RestoreFiles(nullptr, rows, c.folder, count), kRestoreFailed);
    const std::string destination = c.folder + "/file.exe";
    EXPECT_EQ(JoinDestinationLines(LoggedMessages()),
              (std::vector<std::string>{
                  kEnter, DestinationLines("C:\\d\\file.exe", destination),
                  c.linkPath + " has a reparse flag set", "Symbolic link found for " + c.linkName,
                  kHasLinks, Failed(kRestoreFailed, destination), Exit(kRestoreFailed)}));
    EXPECT_EQ(count, 0u);
  }
  EXPECT_EQ(Listing(outside_.path() / "target"), std::set<std::string>{"dest"});
  EXPECT_TRUE(fs::is_empty(outside_.path() / "target" / "dest"));
}

TEST_F(RestoreLinksTest, LinkInTheFolderPathMakesALegacyRestoreFail) {
  fs::create_directory_symlink(outside_.path() / "target", root_.path() / "link");
  const std::string bup = Bup({{"payload", false}});
  // The folder itself behind the link, and a missing folder below it, which the legacy restore
  // would make: never where the link points.
  for (const std::string folder : {"link", "link/sub"}) {
    SCOPED_TRACE(folder);
    std::uint32_t count = 0;
    EXPECT_EQ(RestoreFiles(nullptr, MakeFileRows({{"C:\\d\\file.exe", bup, kLegacy}}), Dest(folder),
                           count),
              kLegacyBackupStreamFailed);
    EXPECT_TRUE(OutsideIsEmpty());
    EXPECT_EQ(count, 0u);
  }
}

// The folder is examined, then replaced by a link before the file is created: the create goes
// through link-free folders only, so it fails instead of writing where the link points.
TEST_F(RestoreLinksTest, LinkSwappedInAfterTheCheckIsNeverWrittenThrough) {
  fs::create_directories(root_.path() / "up" / "dest");
  const std::string zip = Zip({{"C:\\d\\file.exe", "payload"}});
  const FileRows rows = MakeFileRows({{"C:\\d\\file.exe", zip}});
  for (const std::string swapped : {"up/dest", "up"}) {
    SCOPED_TRACE(swapped);
    SetUp();
    RestoreSeams seams;
    bool swappedIn = false;
    seams.linkWalk.attributes = [&](const std::string& path, std::uint32_t& attributes) {
      const platform::Win32Error answer = platform::GetPathAttributes(path, attributes);
      if (!swappedIn && path == Dest(swapped)) {
        fs::rename(root_.path() / swapped, root_.path() / "moved");
        fs::create_directory_symlink(outside_.path() / "target", root_.path() / swapped);
        swappedIn = true;
      }
      return answer;
    };
    std::uint32_t count = 0;
    EXPECT_EQ(RestoreFiles(nullptr, rows, Dest("up/dest"), count, seams), kRestoreFailed);
    EXPECT_TRUE(swappedIn);
    const std::string destination = Dest("up/dest/file.exe");
    EXPECT_EQ(JoinDestinationLines(LoggedMessages()),
              (std::vector<std::string>{
                  kEnter, DestinationLines("C:\\d\\file.exe", destination), kNoLinks,
                  "Failed to CopyFromZIPFile",
                  "QuarManager::RestoreFiles, CreateFile failed, GetLastError() : 1921",
                  Failed(kRestoreFailed, destination), Exit(kRestoreFailed)}));
    EXPECT_TRUE(OutsideIsEmpty());
    // Back to the real folders for the next case.
    fs::remove(root_.path() / swapped);
    fs::rename(root_.path() / "moved", root_.path() / swapped);
    EXPECT_TRUE(fs::is_empty(root_.path() / "up" / "dest"));
  }
}

// The destination's folder is replaced by a link while a legacy restore runs, after the
// read-only attribute of the file there was cleared: the attribute is set again on nothing
// outside, and the create fails instead of writing there.
TEST_F(RestoreLinksTest, LinkSwappedInDuringALegacyRestoreChangesNothingOutside) {
  const fs::path folder = root_.path() / "up" / "dest";
  fs::create_directories(folder);
  WriteFileBytes(folder / "file.exe", "inside");
  fs::permissions(folder / "file.exe", fs::perms::owner_read);
  const fs::path outsideFile = outside_.path() / "target" / "file.exe";
  WriteFileBytes(outsideFile, "outside");
  fs::permissions(outsideFile, fs::perms::owner_read | fs::perms::owner_write);

  LegacyBackup backup;
  ASSERT_EQ(OpenLegacyBackup(backup, Bup({{"payload", false}})), 0u);
  DestinationFiles files = ConfinedDestinationFiles();
  const DestinationCreator create = files.create;
  files.create = [&](const std::string& path, platform::File& file) {
    fs::rename(folder, root_.path() / "up" / "moved");
    fs::create_directory_symlink(outside_.path() / "target", folder);
    return create(path, file);
  };
  EXPECT_EQ(RestoreBackupStreamToFile(backup, "File_0", Dest("up/dest/file.exe"), false, files),
            kLegacyBackupStreamFailed);
  ReleaseLegacyBackup(backup);
  EXPECT_EQ(ReadFileBytes(outsideFile), "outside");
  EXPECT_EQ(fs::status(outsideFile).permissions() & fs::perms::owner_write, fs::perms::owner_write);
  EXPECT_EQ(Listing(outside_.path() / "target"), std::set<std::string>{"file.exe"});
}

TEST_F(RestoreLinksTest, LinkAsTheFileNameIsNeverFollowed) {
  const fs::path target = outside_.path() / "target" / "made.txt";
  fs::create_symlink(target, fs::path(dest()) / "file.txt");  // dangling: nothing there yet
  const std::string zip = Zip({{"C:\\d\\file.txt", "archived"}});
  EXPECT_EQ(Restore(MakeFileRows({{"C:\\d\\file.txt", zip}})), kRestoreFailed);  // it exists
  EXPECT_FALSE(fs::exists(target));

  const std::string bup = Bup({{"legacy", false}});
  EXPECT_EQ(Restore(MakeFileRows({{"C:\\d\\file.txt", bup, kLegacy}})), 0u);
  EXPECT_FALSE(fs::is_symlink(fs::path(dest()) / "file.txt"));  // replaced, not followed
  EXPECT_EQ(Bytes("file.txt"), "legacy");
  EXPECT_FALSE(fs::exists(target));
}

// A data folder that the distribution reaches through a link of its own: once resolved, files
// are restored below it; unresolved, every file would be refused.
TEST_F(RestoreLinksTest, ResolvedDataFolderRestoresBelowADistributionLink) {
  fs::create_directories(outside_.path() / "target" / "vaultlift" / "stage");
  fs::create_directory_symlink(outside_.path() / "target", root_.path() / "lib");
  const std::string zip = Zip({{"C:\\d\\file.exe", "payload"}});
  const FileRows rows = MakeFileRows({{"C:\\d\\file.exe", zip}});

  std::uint32_t count = 0;
  EXPECT_EQ(RestoreFiles(nullptr, rows, Dest("lib/vaultlift/stage"), count), kRestoreFailed);
  std::string resolved;
  ASSERT_EQ(platform::RealPath(Dest("lib/vaultlift"), resolved), 0u);
  EXPECT_EQ(RestoreFiles(nullptr, rows, resolved + "/stage", count), 0u);
  EXPECT_EQ(ReadFileBytes(outside_.path() / "target" / "vaultlift" / "stage" / "file.exe"),
            "payload");
  EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace quarantine
