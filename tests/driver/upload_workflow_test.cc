#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "driver/workflow_fixture.h"
#include "driver/workflows.h"
#include "platform/locations.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace {

using driver_testing::WorkflowFixture;

class UploadWorkflowTest : public WorkflowFixture {
 protected:
  // Runs the workflow with an uploader that records the archive it was given (and what the
  // archive held at that moment) and answers `accept`.
  bool RunWithUploader(bool accept) {
    return driver::RunUploadWorkflow(
        options_, [this, accept](const driver::RunOptions& options, const std::string& zipPath) {
          uploadedPaths_.push_back(zipPath);
          uploadedEmails_.push_back(options.email);
          uploadedBytes_.push_back(Read(zipPath));
          return accept;
        });
  }

  // The one name in "Upload" that is not the cache; fails the test when there is not exactly one.
  std::string OnlyArchiveName() const {
    std::vector<std::string> names = Names(UploadFolder());
    std::erase(names, "guid_cache.txt");
    EXPECT_EQ(names.size(), 1u) << testing::PrintToString(names);
    return names.empty() ? "" : names.front();
  }

  // Checks the members of the archive at `zipPath`: every restored file of every item byte for
  // byte, the metadata naming every item, and the report. Linux only (Info-ZIP's unzip).
  void ExpectArchiveOfAllItems(const std::string& zipPath) {
    if (!testing_support::HostToolAvailable("unzip")) return;
    std::map<std::string, std::string> members;
    ASSERT_TRUE(UnzipMembers(zipPath, dir_.Child("unzipped"), members));
    std::map<std::string, std::string> expected;
    for (std::size_t n = 0; n < items_.size(); ++n) expected.merge(RestoredFiles(n));
    for (const auto& [name, bytes] : expected) {
      ASSERT_TRUE(members.count(name)) << name;
      EXPECT_EQ(members[name], bytes) << name;
    }
    ASSERT_TRUE(members.count("quarantined_metadata.json"));
    for (std::size_t n = 0; n < items_.size(); ++n) {
      EXPECT_NE(members["quarantined_metadata.json"].find("\"" + GuidText(n) + "\""),
                std::string::npos);
    }
    ASSERT_TRUE(members.count("Pickwell.xml"));
    EXPECT_NE(members["Pickwell.xml"].find("analyst@example.org"), std::string::npos);
    EXPECT_EQ(members.size(), expected.size() + 2);
  }

  std::vector<std::string> uploadedPaths_;
  std::vector<std::string> uploadedEmails_;
  std::vector<std::string> uploadedBytes_;
};

TEST_F(UploadWorkflowTest, NoUploadKeepsTheArchiveAndRecordsTheItems) {
  WriteStore(3);
  options_.noUpload = true;
  ASSERT_TRUE(RunWithUploader(true));
  EXPECT_TRUE(uploadedPaths_.empty());

  const std::string archiveName = OnlyArchiveName();
  EXPECT_TRUE(
      std::regex_match(archiveName, std::regex("vlift_[0-9A-F]{12}_[0-9]{6}_[0-9]{6}\\.zip")))
      << archiveName;
  const std::string zipPath = platform::JoinHostPath(UploadFolder(), archiveName);
  EXPECT_EQ(Read(CachePath()), CacheOfAllItems());
  ExpectArchiveOfAllItems(zipPath);

  const std::string staging = zipPath.substr(0, zipPath.size() - 4);
  EXPECT_FALSE(Exists(staging));
  ExpectLoggedInOrder({"Successfully opened quarantine backup " + storeFolder_,
                       "Successfully zipped folder " + staging,
                       "Extract only option supplied, skipping Pickwell upload"});
  EXPECT_EQ(CountLogged("Uploading file " + zipPath + " to Norvane backend"), 0u);
}

TEST_F(UploadWorkflowTest, AcceptedUploadRecordsTheItemsAndDeletesTheArchive) {
  WriteStore(2);
  ASSERT_TRUE(RunWithUploader(true));
  ASSERT_EQ(uploadedPaths_.size(), 1u);
  const std::string zipPath = uploadedPaths_.front();
  EXPECT_EQ(uploadedEmails_.front(), "analyst@example.org");
  EXPECT_FALSE(uploadedBytes_.front().empty());
  EXPECT_EQ(Read(CachePath()), CacheOfAllItems());
  // Only the cache is left: the archive and the staging folder are gone.
  EXPECT_EQ(Names(UploadFolder()), std::vector<std::string>{"guid_cache.txt"});
  const std::string staging = zipPath.substr(0, zipPath.size() - 4);
  ExpectLoggedInOrder({"Successfully zipped folder " + staging,
                       "Uploading file " + zipPath + " to Norvane backend",
                       "Successfully uploaded file " + zipPath + " to Norvane backend",
                       "Successfully deleted zip file " + zipPath});

  // The archive as it was sent holds every item.
  if (testing_support::HostToolAvailable("unzip")) {
    const std::string copy = dir_.Child("sent.zip");
    testing_support::WriteFileBytes(testing_support::Utf8Path(copy), uploadedBytes_.front());
    ExpectArchiveOfAllItems(copy);
  }
}

TEST_F(UploadWorkflowTest, RefusedUploadRecordsNothingAndTheNextRunOffersTheItemsAgain) {
  WriteStore(2);
  EXPECT_FALSE(RunWithUploader(false));
  ASSERT_EQ(uploadedPaths_.size(), 1u);
  const std::string zipPath = uploadedPaths_.front();
  EXPECT_FALSE(Exists(CachePath()));
  EXPECT_TRUE(Names(UploadFolder()).empty());
  ExpectLoggedInOrder({"Uploading file " + zipPath + " to Norvane backend",
                       "Failed to upload file " + zipPath + " to Norvane backend",
                       "Successfully deleted zip file " + zipPath});

  ASSERT_TRUE(RunWithUploader(true));
  ASSERT_EQ(uploadedPaths_.size(), 2u);
  EXPECT_EQ(Read(CachePath()), CacheOfAllItems());
  EXPECT_EQ(Names(UploadFolder()), std::vector<std::string>{"guid_cache.txt"});
}

// An item with a file that failed to restore is not recorded and fails the run, while the whole
// items are sent and recorded; once its backup is readable the next run sends it. With the
// extract-only option alike.
TEST_F(UploadWorkflowTest, AnIncompleteItemFailsTheRunAfterTheOthersAreSent) {
  WriteStore(2);
  for (const bool noUpload : {false, true}) {
    SCOPED_TRACE(noUpload ? "--No-Upload" : "upload");
    std::filesystem::remove_all(testing_support::Utf8Path(UploadFolder()));
    LogFixture::SetUp();
    options_.noUpload = noUpload;
    const std::string backup = items_[0].files[0].row.backupFilename;
    const std::string moved = dir_.Child("moved-backup");
    std::filesystem::rename(testing_support::Utf8Path(backup), testing_support::Utf8Path(moved));
    EXPECT_FALSE(RunWithUploader(true));
    EXPECT_EQ(Read(CachePath()), GuidText(1) + "\r\n");
    EXPECT_EQ(CountLogged("Item " + GuidText(0) +
                          " is incomplete: 2 of its files could not be restored now"),
              1u);

    std::filesystem::rename(testing_support::Utf8Path(moved), testing_support::Utf8Path(backup));
    EXPECT_TRUE(RunWithUploader(true));
    EXPECT_EQ(Read(CachePath()), CacheOfAllItems());
  }
  EXPECT_EQ(uploadedPaths_.size(), 2u);  // the upload runs; the extract-only ones send nothing
}

// An item table that cannot be read to its end: the items before the damage go out and are
// recorded, and the run fails, so that the items it could not list are not taken for collected.
TEST_F(UploadWorkflowTest, AnItemTableCutShortSendsTheItemsBeforeTheDamageAndFailsTheRun) {
  WriteStoreWithItemTableCutShort(4);
  EXPECT_FALSE(RunWithUploader(true));
  ASSERT_EQ(uploadedPaths_.size(), 1u);
  std::vector<std::string> listed = {GuidText(0), GuidText(1), GuidText(2)};
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(Read(CachePath()), listed[0] + "\r\n" + listed[1] + "\r\n" + listed[2] + "\r\n");
  EXPECT_EQ(CountLogged("Reading the items of the index stopped after 3 of them"), 1u);
  EXPECT_EQ(Names(UploadFolder()), std::vector<std::string>{"guid_cache.txt"});
}

TEST_F(UploadWorkflowTest, SecondRunFindsNothingNewAndUploadsNothing) {
  WriteStore(2);
  ASSERT_TRUE(RunWithUploader(true));
  const std::string cache = Read(CachePath());
  ASSERT_TRUE(RunWithUploader(true));
  EXPECT_EQ(uploadedPaths_.size(), 1u);
  EXPECT_EQ(Read(CachePath()), cache);
  EXPECT_EQ(Names(UploadFolder()), std::vector<std::string>{"guid_cache.txt"});
  EXPECT_EQ(CountLogged("Skipping already sent guid " + GuidText(0)), 1u);
  EXPECT_EQ(CountLogged("Skipping already sent guid " + GuidText(1)), 1u);
}

TEST_F(UploadWorkflowTest, AllItemsSentBeforeWithNoUpload) {
  WriteStore(2);
  std::filesystem::create_directories(testing_support::Utf8Path(UploadFolder()));
  testing_support::WriteFileBytes(testing_support::Utf8Path(CachePath()), CacheOfAllItems());
  options_.noUpload = true;
  ASSERT_TRUE(RunWithUploader(true));
  EXPECT_TRUE(uploadedPaths_.empty());
  EXPECT_EQ(Names(UploadFolder()), std::vector<std::string>{"guid_cache.txt"});
  EXPECT_EQ(Read(CachePath()), CacheOfAllItems());
}

// A cache that cannot be saved after an accepted upload would offer the items again: the run
// says so with its result, and the archive is still deleted.
TEST_F(UploadWorkflowTest, CacheThatCannotBeSavedFailsTheRun) {
  for (const bool noUpload : {false, true}) {
    SCOPED_TRACE(noUpload);
    LogFixture::SetUp();
    std::filesystem::remove_all(testing_support::Utf8Path(data_));
    std::filesystem::remove_all(testing_support::Utf8Path(storeFolder_));
    WriteStore(1);
    // A folder in the cache's place.
    std::filesystem::create_directories(testing_support::Utf8Path(CachePath()));
    options_.noUpload = noUpload;
    EXPECT_FALSE(RunWithUploader(true));
    EXPECT_TRUE(std::filesystem::is_directory(testing_support::Utf8Path(CachePath())));
    std::vector<std::string> names = Names(UploadFolder());
    EXPECT_EQ(names.size(), noUpload ? 2u : 1u) << testing::PrintToString(names);
  }
  EXPECT_EQ(uploadedPaths_.size(), 1u);
}

TEST_F(UploadWorkflowTest, EmptyStoreSucceedsAndLeavesNothingBehind) {
  for (const bool noUpload : {false, true}) {
    SCOPED_TRACE(noUpload);
    LogFixture::SetUp();
    std::filesystem::remove_all(testing_support::Utf8Path(data_));
    std::filesystem::remove_all(testing_support::Utf8Path(storeFolder_));
    std::filesystem::create_directories(testing_support::Utf8Path(data_));
    WriteStore(0);
    options_.noUpload = noUpload;
    ASSERT_TRUE(RunWithUploader(true));
    EXPECT_TRUE(uploadedPaths_.empty());
    EXPECT_TRUE(Names(UploadFolder()).empty()) << testing::PrintToString(Names(UploadFolder()));
    EXPECT_EQ(CountLogged("Empty quarantined folder, nothing to extract, skipping further action"),
              1u);
  }
}

TEST_F(UploadWorkflowTest, StoreThatDoesNotOpenFailsAndLeavesNoStagingFolder) {
  // No store written: the index is missing.
  std::filesystem::create_directories(testing_support::Utf8Path(storeFolder_));
  EXPECT_FALSE(RunWithUploader(true));
  EXPECT_TRUE(uploadedPaths_.empty());
  EXPECT_TRUE(Names(UploadFolder()).empty());
}

TEST_F(UploadWorkflowTest, UploadFolderThatCannotBeCreated) {
  WriteStore(1);
  options_.dataFolder = platform::JoinHostPath(dir_.Child("missing"), "data");
  const std::string upload = platform::JoinHostPath(options_.dataFolder, "Upload");
  EXPECT_FALSE(RunWithUploader(true));
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
  EXPECT_EQ(messages[0].rfind("Failed to create upload directory " + upload + " , 0x", 0), 0u)
      << messages[0];
  EXPECT_TRUE(std::regex_search(messages[0], std::regex(" , 0x[0-9a-f]+$"))) << messages[0];
  EXPECT_EQ(messages[1], "Stopping Vaultlift.exe utility");
  EXPECT_FALSE(Exists(options_.dataFolder));
}

TEST_F(UploadWorkflowTest, StagingFolderThatCannotBeCreated) {
  WriteStore(1);
  // A file where "Upload" should be: the upload folder "exists", nothing can be made inside.
  testing_support::WriteFileBytes(testing_support::Utf8Path(UploadFolder()), "not a folder");
  EXPECT_FALSE(RunWithUploader(true));
  std::vector<std::string> messages = LoggedMessages();
  ASSERT_EQ(messages.size(), 3u) << testing::PrintToString(messages);
  // The run lock cannot be made either: the run goes on without it and removes nothing.
  EXPECT_EQ(messages[0].rfind("Failed to lock directory " + UploadFolder(), 0), 0u) << messages[0];
  messages.erase(messages.begin());
  const std::string prefix = "Failed to create zip file directory " + UploadFolder();
  EXPECT_EQ(messages[0].rfind(prefix, 0), 0u) << messages[0];
  EXPECT_TRUE(std::regex_search(messages[0],
                                std::regex("vlift_[0-9A-F]{12}_[0-9]{6}_[0-9]{6} , 0x[0-9a-f]+$")))
      << messages[0];
  EXPECT_EQ(messages[1], "Stopping Vaultlift.exe utility");
  EXPECT_EQ(Read(UploadFolder()), "not a folder");
  EXPECT_TRUE(uploadedPaths_.empty());
}

}  // namespace
