/*
 * Tests driver::PackAllItems against a store written by WorkflowFixture and opened through
 * package::OpenBackupHandle. Each test shapes the staging folder, calls Pack, and then checks
 * three things: the nothingToSubmit_ flag, whether the staging folder and its .zip still exist,
 * and how often the zip messages were logged. SetUp makes the staging folder, OpenStore must run
 * before Pack for the handle to be open, and TearDown closes the handle before the fixture's own
 * teardown.
 */
#include "driver/pack_all_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/workflow_fixture.h"
#include "package/backup_handle.h"
#include "platform/file.h"
#include "platform/locations.h"

namespace {

using driver_testing::WorkflowFixture;

class PackAllItemsTest : public WorkflowFixture {
 protected:
  // The staging folder exists before any test body runs, so tests can plant files in it before
  // packing.
  void SetUp() override {
    WorkflowFixture::SetUp();
    std::filesystem::create_directories(testing_support::Utf8Path(staging_));
  }

  // The store the test opened is closed before the fixture counts the descriptors.
  void TearDown() override {
    package::CloseBackupHandle(handle_);
    WorkflowFixture::TearDown();
  }

  void OpenStore(int count) {
    WriteStore(count);
    handle_.quarantineFolder = storeFolder_;
    ASSERT_TRUE(package::OpenBackupHandle(handle_));
  }

  // nothingToSubmit_ is passed by reference, so each test reads what PackAllItems left in it.
  bool Pack() {
    return driver::PackAllItems(handle_, staging_, "analyst@example.org", "a comment",
                                nothingToSubmit_);
  }

  std::string staging_ = platform::JoinHostPath(UploadFolder(), "vlift_00112233AABB_010224_101112");
  package::BackupHandle handle_;
  // Starts true so the tests can tell when PackAllItems clears it (an archive was made) and when
  // it leaves it set (nothing new).
  bool nothingToSubmit_ = true;
};

// Two stored items: an archive is made, the flag is cleared and the packed folder is removed.
TEST_F(PackAllItemsTest, PacksTheFolderAndRemovesIt) {
  OpenStore(2);
  ASSERT_TRUE(Pack());
  EXPECT_FALSE(nothingToSubmit_);
  EXPECT_FALSE(Exists(staging_));
  EXPECT_TRUE(Exists(staging_ + ".zip"));
  EXPECT_EQ(CountLogged("Successfully zipped folder " + staging_), 1u);
}

// The pack fails before zipping, yet the staging folder is still removed and no .zip is left.
TEST_F(PackAllItemsTest, ReportThatCannotBeWrittenPacksNothing) {
  OpenStore(2);
  // A folder in the report's place: the report cannot be created.
  const std::string report = platform::JoinHostPath(staging_, "Pickwell.xml");
  std::filesystem::create_directories(testing_support::Utf8Path(report));
  EXPECT_FALSE(Pack());
  EXPECT_EQ(CountLogged("Failed to write submission report " + report), 1u);
  EXPECT_EQ(CountLogged("Successfully zipped folder " + staging_), 0u);
  EXPECT_FALSE(Exists(staging_ + ".zip"));
  EXPECT_FALSE(Exists(staging_));
}

TEST_F(PackAllItemsTest, FileThatCannotBePackedFailsThePack) {
  OpenStore(1);
  // A file held open without sharing (Windows) or a link to nothing (POSIX) cannot be read.
  std::error_code error;
  // Link creation can fail on hosts without the right to make links; error then selects the
  // held-file case below.
  std::filesystem::create_symlink(testing_support::Utf8Path(dir_.Child("missing")),
                                  testing_support::Utf8Path(staging_) / "broken.lnk", error);
  platform::File held;
  if (error) {
    const std::string path = platform::JoinHostPath(staging_, "held.bin");
    testing_support::WriteFileBytes(testing_support::Utf8Path(path), "held");
    // kShareNone keeps every other opener, the packer included, from reading the file until Close.
    ASSERT_EQ(
        platform::OpenFile(path, platform::FileAccess::kRead,
                           platform::FileDisposition::kOpenExisting, platform::kShareNone, held),
        platform::kErrorSuccess);
  }
  EXPECT_FALSE(Pack());
  EXPECT_EQ(CountLogged("Failed to zip folder " + staging_), 1u);
  EXPECT_EQ(CountLogged("Successfully zipped folder " + staging_), 0u);
  // The archive of the other files is no submission: it is not left for a later look to take.
  EXPECT_FALSE(Exists(staging_ + ".zip"));
  // The folder's removal is checked only in the link case, after the held handle is closed.
  held.Close();
  if (!error) {
    EXPECT_FALSE(Exists(staging_));
  }
}

// An empty store is success: the flag stays true and neither the folder nor an archive remains.
TEST_F(PackAllItemsTest, NothingNewIsSuccessWithoutArchive) {
  OpenStore(0);
  ASSERT_TRUE(Pack());
  EXPECT_TRUE(nothingToSubmit_);
  EXPECT_FALSE(Exists(staging_));
  EXPECT_FALSE(Exists(staging_ + ".zip"));
}

TEST_F(PackAllItemsTest, RefusedWithoutFolderOrOpenHandle) {
  // Closed handle: refused, the folder is left alone.
  testing_support::WriteFileBytes(
      testing_support::Utf8Path(platform::JoinHostPath(staging_, "keep.txt")), "x");
  // The handle is not open yet, so the pack is refused and the planted file stays.
  EXPECT_FALSE(Pack());
  EXPECT_TRUE(Exists(platform::JoinHostPath(staging_, "keep.txt")));

  OpenStore(1);
  // With an open handle, an empty staging path is refused too, and the folder is still left alone.
  EXPECT_FALSE(driver::PackAllItems(handle_, "", "e", "c", nothingToSubmit_));
  EXPECT_TRUE(Exists(platform::JoinHostPath(staging_, "keep.txt")));
}

}  // namespace
