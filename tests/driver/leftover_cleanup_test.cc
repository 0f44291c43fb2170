#include "driver/leftover_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/archive_mark.h"
#include "driver/run_lock.h"
#include "driver/workflow_fixture.h"
#include "driver/workflows.h"
#include "platform/file_lock.h"
#include "platform/locations.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using driver_testing::WorkflowFixture;
using testing_support::Utf8Path;

// Names of the three kinds a killed run leaves, and of things that merely look alike.
constexpr char kStaging[] = "vlift_0123456789AB_121326_051500";
constexpr char kMarked[] = "vlift_A1B2C3D4E5F6_121326_051501";
constexpr char kMarkOnly[] = "vlift_FFFFFFFFFFFF_010100_000000";
constexpr char kKept[] = "vlift_00000000000A_121226_235959";

struct NameCase {
  const char* name;
  bool matches;
};

TEST(StagingFolderNameTest, OnlyTheExactShape) {
  const NameCase cases[] = {
      {"vlift_0123456789AB_121326_051500", true},
      {"vlift_000000000000_000000_000000", true},
      {"vlift_0123456789ab_121326_051500", false},   // lower-case digits are never made
      {"vlift_0123456789AB_121326_05150", false},    // short
      {"vlift_0123456789AB_121326_0515000", false},  // long
      {"vlift_0123456789AB_121326_051500.zip", false},
      {"vlift_0123456789AB-121326_051500", false},
      {"vlift_0123456789AB_12132A_051500", false},
      {"vlift_0123456789AG_121326_051500", false},
      {"Vlift_0123456789AB_121326_051500", false},
      {"xlift_0123456789AB_121326_051500", false},
      {"", false},
      {"guid_cache.txt", false},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(driver::IsStagingFolderName(c.name), c.matches) << c.name;
}

TEST(ItemFolderNameTest, OnlyTheExactShape) {
  const NameCase cases[] = {
      {"6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F20000", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"6f1c2a90-0b3d-4e5f-8a7b-c9d0e1f20000", false},  // lower-case digits are never made
      {"{6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F20000}", false},
      {"6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2000", false},
      {"6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F200000", false},
      {"6F1C2A900-B3D-4E5F-8A7B-C9D0E1F20000", false},
      {"6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F2000G", false},
      {"6F1C2A90-0B3D-4E5F-8A7B-C9D0E1F20000.zip", false},
      {"vaultlift.lock", false},
      {"", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(driver::IsItemFolderName(c.name), c.matches) << c.name;
}

class LeftoverCleanupTest : public WorkflowFixture {
 protected:
  void SetUp() override {
    WorkflowFixture::SetUp();
    upload_ = UploadFolder();
    fs::create_directories(Utf8Path(upload_));
  }

  std::string In(const std::string& name) const { return platform::JoinHostPath(upload_, name); }
  void File(const std::string& name, const std::string& bytes = "x") {
    testing_support::WriteFileBytes(Utf8Path(In(name)), bytes);
  }

  // What killed runs leave, beside a kept archive, the cache and look-alikes that are not ours.
  void PlantLeftoversAndOthers() {
    // A staging folder with files and a subfolder.
    fs::create_directories(Utf8Path(In(kStaging)) / "sub");
    File(std::string(kStaging) + "/quarantined_metadata.json", "{}");
    File(std::string(kStaging) + "/sub/sample.exe", "MZ");
    // A staging folder left empty.
    fs::create_directories(Utf8Path(In("vlift_0123456789AB_121326_051502")));
    // An archive with its mark, and a mark whose archive was never made.
    File(std::string(kMarked) + ".zip", "PK partial");
    File(std::string(kMarked) + driver::kArchiveMarkSuffix);
    File(std::string(kMarkOnly) + driver::kArchiveMarkSuffix);
    // Not ours to remove.
    File(std::string(kKept) + ".zip", "PK kept");
    File("guid_cache.txt", "{OLD}\r\n");
    File("notes.txt");
    File("vlift_0123456789AB_121326_051599");  // a file, not a folder, of a staging name
    File("vlift_0123456789AB_121326_051503.zip.bak");
    File("vlift_short.pending");
    // (a name of its own: Windows would take it for the staging folder above, in another case)
    fs::create_directories(Utf8Path(In("vlift_0123456789ab_121326_051509")) / "inner");
    fs::create_directories(Utf8Path(In("vlift_0123456789AB_121326_0515000")));
    fs::create_directories(Utf8Path(In("other")));
  }

  const std::vector<std::string> kOthers = {
      "guid_cache.txt",
      "notes.txt",
      "other",
      "vlift_00000000000A_121226_235959.zip",
      "vlift_0123456789AB_121326_0515000",
      "vlift_0123456789AB_121326_051503.zip.bak",
      "vlift_0123456789AB_121326_051599",
      "vlift_0123456789ab_121326_051509",
      "vlift_short.pending",
  };

  std::string upload_;
};

TEST_F(LeftoverCleanupTest, RemovesEveryLeftoverAndNothingElse) {
  PlantLeftoversAndOthers();
  driver::RemoveLeftovers(upload_);
  EXPECT_EQ(Names(upload_), kOthers);
  EXPECT_EQ(Read(In(std::string(kKept) + ".zip")), "PK kept");
  EXPECT_EQ(Read(In("guid_cache.txt")), "{OLD}\r\n");
  EXPECT_TRUE(Exists(In("vlift_0123456789ab_121326_051509/inner")));
  ExpectLoggedInOrder({"Removed leftover " + In(kStaging),
                       "Removed leftover " + In(std::string(kMarked) + ".zip"),
                       "Removed leftover " + In(std::string(kMarked) + ".pending")});
  EXPECT_EQ(CountLogged("Removed leftover " + In("vlift_0123456789AB_121326_051502")), 1u);
  EXPECT_EQ(CountLogged("Removed leftover " + In(std::string(kMarkOnly) + ".pending")), 1u);
  EXPECT_EQ(LoggedMessages().size(), 5u) << testing::PrintToString(LoggedMessages());
}

TEST_F(LeftoverCleanupTest, NothingToRemoveLogsNothing) {
  File("guid_cache.txt", "{OLD}\r\n");
  File(std::string(kKept) + ".zip", "PK kept");
  driver::RemoveLeftovers(upload_);
  EXPECT_EQ(Names(upload_),
            (std::vector<std::string>{"guid_cache.txt", std::string(kKept) + ".zip"}));
  EXPECT_TRUE(LoggedMessages().empty());
}

// A marked name that is a folder is not an archive of ours: it stays, and so does its mark.
TEST_F(LeftoverCleanupTest, MarkedFolderStaysWithItsMark) {
  fs::create_directories(Utf8Path(In(std::string(kMarked) + ".zip")) / "inner");
  File(std::string(kMarked) + driver::kArchiveMarkSuffix);
  driver::RemoveLeftovers(upload_);
  EXPECT_TRUE(Exists(In(std::string(kMarked) + ".zip/inner")));
  EXPECT_TRUE(Exists(In(std::string(kMarked) + driver::kArchiveMarkSuffix)));
  EXPECT_EQ(
      CountLogged("Unable to remove leftover " + In(std::string(kMarked) + ".zip") + " , 0x5"), 1u)
      << testing::PrintToString(LoggedMessages());
}

// The next upload run removes the leftovers before its own work; the kept archive, the cache's
// old entries and everything unrelated survive it.
TEST_F(LeftoverCleanupTest, UploadRunRemovesLeftoversFirst) {
  PlantLeftoversAndOthers();
  WriteStore(2);
  std::vector<std::string> namesAtUpload;
  ASSERT_TRUE(
      driver::RunUploadWorkflow(options_, [&](const driver::RunOptions&, const std::string&) {
        namesAtUpload = Names(upload_);
        return true;
      }));
  EXPECT_EQ(Names(upload_), kOthers);
  EXPECT_EQ(Read(In(std::string(kKept) + ".zip")), "PK kept");
  EXPECT_NE(Read(CachePath()).find("{OLD}\r\n"), std::string::npos) << Read(CachePath());
  // While the archive was sent, the run held the lock and its archive carried the mark.
  std::vector<std::string> own;
  for (const std::string& name : namesAtUpload) {
    if (std::find(kOthers.begin(), kOthers.end(), name) == kOthers.end()) own.push_back(name);
  }
  ASSERT_EQ(own.size(), 3u) << testing::PrintToString(namesAtUpload);
  EXPECT_EQ(own[0], driver::kRunLockFileName);
  const std::string base = own[1].substr(0, 32);
  EXPECT_TRUE(driver::IsStagingFolderName(base)) << own[1];
  EXPECT_EQ(own[1], base + ".pending");
  EXPECT_EQ(own[2], base + ".zip");
  ExpectLoggedInOrder({"Removed leftover " + In(kStaging), "Successfully zipped folder " + In(base),
                       "Successfully deleted zip file " + In(base + ".zip")});
}

// With the extract-only option the archive is kept without its mark, so later runs leave it.
TEST_F(LeftoverCleanupTest, ExtractOnlyArchiveSurvivesTheNextRun) {
  WriteStore(1);
  options_.noUpload = true;
  ASSERT_TRUE(driver::RunUploadWorkflow(options_));
  const std::vector<std::string> afterFirst = Names(upload_);
  ASSERT_EQ(afterFirst.size(), 2u) << testing::PrintToString(afterFirst);
  EXPECT_TRUE(afterFirst[1].ends_with(".zip")) << afterFirst[1];

  options_.noUpload = false;  // nothing new: the second run packs nothing
  ASSERT_TRUE(driver::RunUploadWorkflow(options_));
  EXPECT_EQ(Names(upload_), afterFirst);
  for (const std::string& message : LoggedMessages()) {
    EXPECT_EQ(message.find("leftover"), std::string::npos) << message;
  }
}

// While another run holds the lock, a run removes nothing and stops.
TEST_F(LeftoverCleanupTest, HeldLockStopsTheRunBeforeAnyRemoval) {
  PlantLeftoversAndOthers();
  WriteStore(1);
  const std::vector<std::string> before = Names(upload_);
  platform::FileLock other;
  ASSERT_EQ(platform::TryLockFile(In(driver::kRunLockFileName), other), platform::kErrorSuccess);
  bool uploaded = false;
  const driver::ArchiveUploader uploader = [&](const driver::RunOptions&, const std::string&) {
    uploaded = true;
    return true;
  };
  EXPECT_FALSE(driver::RunUploadWorkflow(options_, uploader));
  EXPECT_FALSE(uploaded);
  std::vector<std::string> withLock = before;
  withLock.push_back(driver::kRunLockFileName);
  std::sort(withLock.begin(), withLock.end());
  EXPECT_EQ(Names(upload_), withLock);
  EXPECT_EQ(LoggedMessages(),
            (std::vector<std::string>{"Directory " + upload_ + " is in use by another run",
                                      "Stopping Vaultlift.exe utility"}));

  other.Release();
  EXPECT_FALSE(Exists(In(driver::kRunLockFileName)));
  EXPECT_TRUE(driver::RunUploadWorkflow(options_, uploader));
  EXPECT_TRUE(uploaded);
  EXPECT_EQ(Names(upload_), kOthers);
}

// A lock file that cannot be made leaves the run as it was without the lock: it goes on, and
// removes nothing, as it cannot know that no other run is working there.
TEST_F(LeftoverCleanupTest, UnmadeLockRemovesNothingButTheRunGoesOn) {
  PlantLeftoversAndOthers();
  fs::create_directories(Utf8Path(In(driver::kRunLockFileName)));
  WriteStore(1);
  std::vector<std::string> before = Names(upload_);
  ASSERT_TRUE(driver::RunUploadWorkflow(
      options_, [](const driver::RunOptions&, const std::string&) { return true; }));
  EXPECT_EQ(Names(upload_), before);
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(
      messages[0].rfind("Failed to lock directory " + In(driver::kRunLockFileName) + " , 0x", 0),
      0u)
      << messages[0];
  for (const std::string& message : messages) {
    EXPECT_EQ(message.find("leftover"), std::string::npos) << message;
  }
}

TEST(FileLockTest, OneHolderAtATime) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("run.lock");
  platform::FileLock first;
  ASSERT_EQ(platform::TryLockFile(path, first), platform::kErrorSuccess);
  EXPECT_TRUE(first.IsHeld());
  platform::FileLock second;
  EXPECT_EQ(platform::TryLockFile(path, second), platform::kErrorSharingViolation);
  EXPECT_FALSE(second.IsHeld());

  platform::FileLock moved = std::move(first);
  EXPECT_FALSE(first.IsHeld());
  EXPECT_EQ(platform::TryLockFile(path, second), platform::kErrorSharingViolation);
  moved.Release();
  EXPECT_FALSE(fs::exists(fs::symlink_status(Utf8Path(path))));
  EXPECT_EQ(platform::TryLockFile(path, second), platform::kErrorSuccess);
  EXPECT_TRUE(second.IsHeld());
}

TEST(FileLockTest, RefusesAFolder) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("run.lock");
  fs::create_directories(Utf8Path(path));
  platform::FileLock lock;
  EXPECT_NE(platform::TryLockFile(path, lock), platform::kErrorSuccess);
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_TRUE(fs::is_directory(Utf8Path(path)));
}

TEST(FileLockTest, MissingFolderIsAnError) {
  testing_support::TempDir dir;
  platform::FileLock lock;
  EXPECT_EQ(platform::TryLockFile(dir.Child("missing/run.lock"), lock),
            platform::kErrorPathNotFound);
}

}  // namespace
