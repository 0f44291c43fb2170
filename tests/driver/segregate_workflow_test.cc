/*
 * Tests the per-item (segregate) workflow against a sample store and checks what it leaves in the
 * ExtractedItems folder and what it logs. Each test writes a store through the fixture, runs
 * driver::RunSegregateWorkflow with upload off and segregation on, then checks archive names,
 * archive contents when unzip exists, the order of log messages, and the run's result. The tests
 * cover reruns, items that fail, a damaged item table, leftovers from a killed run, a held run
 * lock, an empty store, and roots that cannot be created.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/run_lock.h"
#include "driver/workflow_fixture.h"
#include "driver/workflows.h"
#include "platform/file_lock.h"
#include "platform/locations.h"
#include "support/host_tools.h"

namespace {

using driver_testing::WorkflowFixture;

class SegregateWorkflowTest : public WorkflowFixture {
 protected:
  // Calls the fixture's SetUp first so the store and data paths are set before these two flags are
  // added on top.
  void SetUp() override {
    WorkflowFixture::SetUp();
    options_.noUpload = true;
    options_.segregate = true;
  }

  // The n-th item's archive: its GUID without braces + ".zip".
  std::string ItemZip(std::size_t n) const {
    // GuidText gives "{...}", so substr(1, size - 2) drops both braces: "{AB}" has size 4 and
    // yields "AB".
    const std::string guid = GuidText(n);
    return platform::JoinHostPath(ExtractedFolder(), guid.substr(1, guid.size() - 2) + ".zip");
  }
  // The folder an item is staged in before zipping is the archive path without its 4-character
  // ".zip".
  std::string ItemFolder(std::size_t n) const {
    const std::string zip = ItemZip(n);
    return zip.substr(0, zip.size() - 4);
  }
};

TEST_F(SegregateWorkflowTest, OneArchivePerItemWithItsOwnMetadata) {
  WriteStore(3);
  ASSERT_TRUE(driver::RunSegregateWorkflow(options_));

  std::vector<std::string> expectedNames;
  for (std::size_t n = 0; n < items_.size(); ++n) {
    const std::string zip = ItemZip(n);
    // Adding 1 to the root's length also skips the separator, which leaves the bare file name to
    // compare with Names().
    expectedNames.push_back(zip.substr(ExtractedFolder().size() + 1));
  }
  // Names() returns sorted names, so the expected names are sorted too.
  std::sort(expectedNames.begin(), expectedNames.end());
  // Only the archives: every item folder was removed.
  EXPECT_EQ(Names(ExtractedFolder()), expectedNames);
  // Nothing is recorded or staged for upload.
  EXPECT_FALSE(Exists(UploadFolder()));

  std::vector<std::string> expectedLog;
  for (std::size_t n = 0; n < items_.size(); ++n) {
    expectedLog.push_back("Successfully zipped folder " + ItemFolder(n));
  }
  ExpectLoggedInOrder(expectedLog);

  // Member checks need Info-ZIP's unzip, so on hosts without it the test stops after the name and
  // log checks.
  if (!testing_support::HostToolAvailable("unzip")) return;
  for (std::size_t n = 0; n < items_.size(); ++n) {
    SCOPED_TRACE(n);
    std::map<std::string, std::string> members;
    ASSERT_TRUE(UnzipMembers(ItemZip(n), dir_.Child("unzipped" + std::to_string(n)), members));
    const std::map<std::string, std::string> files = RestoredFiles(n);
    // The one extra member is quarantined_metadata.json.
    EXPECT_EQ(members.size(), files.size() + 1);
    for (const auto& [name, bytes] : files) EXPECT_EQ(members[name], bytes) << name;
    const std::string& metadata = members["quarantined_metadata.json"];
    for (std::size_t other = 0; other < items_.size(); ++other) {
      // The quotes keep a match to a whole GUID; each item's metadata must name its own GUID and
      // no other.
      EXPECT_EQ(metadata.find("\"" + GuidText(other) + "\"") != std::string::npos, other == n);
    }
  }
}

TEST_F(SegregateWorkflowTest, SecondRunSkipsEveryExistingArchive) {
  WriteStore(2);
  ASSERT_TRUE(driver::RunSegregateWorkflow(options_));
  std::vector<std::string> before;
  // Stores the first run's archive bytes so the second run can be shown to leave them unchanged.
  for (std::size_t n = 0; n < items_.size(); ++n) before.push_back(Read(ItemZip(n)));
  // Calls the log fixture's SetUp again so the log checks below concern the second run.
  LogFixture::SetUp();

  ASSERT_TRUE(driver::RunSegregateWorkflow(options_));
  std::vector<std::string> expectedLog;
  for (std::size_t n = 0; n < items_.size(); ++n) {
    EXPECT_EQ(Read(ItemZip(n)), before[n]);
    EXPECT_FALSE(Exists(ItemFolder(n)));
    expectedLog.push_back("Zip file " + ItemZip(n) + " already exists, skipping further action");
  }
  ExpectLoggedInOrder(expectedLog);
  // The second run must not zip again, even the first item.
  EXPECT_EQ(CountLogged("Successfully zipped folder " + ItemFolder(0)), 0u);
}

// A failed item fails the run though a later one worked; a file that no run could restore does
// not fail its item.
TEST_F(SegregateWorkflowTest, AnyFailedItemFailsTheRun) {
  WriteStore(3, [](std::vector<sample_store::SampleItem>& items) {
    // Changes the original path of one file of the third item, which the header comment treats as
    // a file no run could restore; that item must still get its archive.
    items[2].files[1].row.originalPath = "C:\\dir\\host.txt:evil";
  });
  // Removes the backup of the first item's first file, so that item cannot be completed.
  std::filesystem::remove(testing_support::Utf8Path(items_[0].files[0].row.backupFilename));
  EXPECT_FALSE(driver::RunSegregateWorkflow(options_));
  // The failed item gets no archive, while the items after it still get theirs and the result is
  // still false.
  EXPECT_FALSE(Exists(ItemZip(0)));
  EXPECT_TRUE(Exists(ItemZip(1)));
  EXPECT_TRUE(Exists(ItemZip(2)));
  EXPECT_EQ(CountLogged("Item " + GuidText(0) +
                        " is incomplete: 2 of its files could not be restored now"),
            1u);
}

// An item table that cannot be read to its end: the items before the damage get their archives,
// and the run fails.
TEST_F(SegregateWorkflowTest, AnItemTableCutShortFailsTheRunAfterTheItemsBeforeTheDamage) {
  // Four items, each with a row that fills a page; the page holding the last item's row is
  // overwritten, so only three items can be listed.
  WriteStoreWithItemTableCutShort(4);
  EXPECT_FALSE(driver::RunSegregateWorkflow(options_));
  for (std::size_t n = 0; n < 3; ++n) EXPECT_TRUE(Exists(ItemZip(n))) << n;
  EXPECT_FALSE(Exists(ItemZip(3)));
  EXPECT_GE(CountLogged("Reading the items of the index stopped after 3 of them"), 1u);
}

// A killed per-item run leaves its item folder and an archive cut short with its mark: the next
// run removes both and makes the archive whole, while an archive without a mark stays as it is.
TEST_F(SegregateWorkflowTest, LeftoversOfAKilledRunAreMadeAgain) {
  WriteStore(3);
  namespace fs = std::filesystem;
  fs::create_directories(testing_support::Utf8Path(ExtractedFolder()));
  // Simulates a killed run: the first item's staging folder is left behind with a subfolder and a
  // file.
  fs::create_directories(testing_support::Utf8Path(ItemFolder(0)) / "sub");
  testing_support::WriteFileBytes(
      testing_support::Utf8Path(platform::JoinHostPath(ItemFolder(0), "sample_0_0.exe")), "MZ");
  // The second item has an archive cut short plus its ".pending" mark, so it counts as unfinished.
  testing_support::WriteFileBytes(testing_support::Utf8Path(ItemZip(1)), "PK cut short");
  testing_support::WriteFileBytes(testing_support::Utf8Path(ItemFolder(1) + ".pending"), "");
  // The third item has an archive with no mark, so it counts as finished and must be kept byte for
  // byte.
  testing_support::WriteFileBytes(testing_support::Utf8Path(ItemZip(2)), "kept as it is");

  EXPECT_TRUE(driver::RunSegregateWorkflow(options_));
  ExpectLoggedInOrder({"Removed leftover " + ItemFolder(0), "Removed leftover " + ItemZip(1),
                       "Removed leftover " + ItemFolder(1) + ".pending",
                       "Successfully zipped folder " + ItemFolder(0),
                       "Successfully zipped folder " + ItemFolder(1),
                       "Zip file " + ItemZip(2) + " already exists, skipping further action"});
  EXPECT_EQ(Read(ItemZip(2)), "kept as it is");
  // Only the three archives remain; every leftover folder and mark is gone.
  EXPECT_EQ(Names(ExtractedFolder()).size(), 3u)
      << testing::PrintToString(Names(ExtractedFolder()));
  if (!testing_support::HostToolAvailable("unzip")) return;
  for (std::size_t n = 0; n < 2; ++n) {
    std::map<std::string, std::string> members;
    ASSERT_TRUE(UnzipMembers(ItemZip(n), dir_.Child("unzipped" + std::to_string(n)), members));
    for (const auto& [name, bytes] : RestoredFiles(n)) EXPECT_EQ(members[name], bytes) << name;
  }
}

// One per-item run at a time: a second one stops before it touches anything.
TEST_F(SegregateWorkflowTest, HeldLockStopsTheRun) {
  WriteStore(1);
  std::filesystem::create_directories(testing_support::Utf8Path(ExtractedFolder()));
  platform::FileLock other;
  // Takes the run lock in the extracted folder first, as another run would.
  ASSERT_EQ(platform::TryLockFile(
                platform::JoinHostPath(ExtractedFolder(), driver::kRunLockFileName), other),
            platform::kErrorSuccess);
  EXPECT_FALSE(driver::RunSegregateWorkflow(options_));
  EXPECT_FALSE(Exists(ItemZip(0)));
  EXPECT_EQ(CountLogged("Directory " + ExtractedFolder() + " is in use by another run"), 1u);
  // Once the lock is released, the same options succeed.
  other.Release();
  EXPECT_TRUE(driver::RunSegregateWorkflow(options_));
  EXPECT_TRUE(Exists(ItemZip(0)));
}

TEST_F(SegregateWorkflowTest, EmptyStoreSucceedsWithNothingMade) {
  WriteStore(0);
  ASSERT_TRUE(driver::RunSegregateWorkflow(options_));
  EXPECT_TRUE(Names(ExtractedFolder()).empty());
  EXPECT_TRUE(Exists(ExtractedFolder()));
}

TEST_F(SegregateWorkflowTest, AnythingInTheArchivesPlaceCountsAsAnExistingArchive) {
  WriteStore(1);
  // A directory at the archive's path is enough to skip the item, and it is neither replaced nor
  // staged.
  std::filesystem::create_directories(testing_support::Utf8Path(ItemZip(0)));
  EXPECT_TRUE(driver::RunSegregateWorkflow(options_));
  EXPECT_EQ(CountLogged("Zip file " + ItemZip(0) + " already exists, skipping further action"), 1u);
  EXPECT_FALSE(Exists(ItemFolder(0)));
  EXPECT_TRUE(std::filesystem::is_directory(testing_support::Utf8Path(ItemZip(0))));
}

TEST_F(SegregateWorkflowTest, RootThatCannotBeCreated) {
  WriteStore(1);
  // The parent "missing" does not exist, so the ExtractedItems root under it cannot be made.
  options_.dataFolder = platform::JoinHostPath(dir_.Child("missing"), "data");
  EXPECT_FALSE(driver::RunSegregateWorkflow(options_));
  const std::vector<std::string> messages = LoggedMessages();
  ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
  const std::string root = platform::JoinHostPath(options_.dataFolder, "ExtractedItems");
  // rfind(prefix, 0) == 0 is a prefix test, because the error code after "0x" depends on the host.
  EXPECT_EQ(messages[0].rfind("Failed to create directory " + root + " , 0x", 0), 0u)
      << messages[0];
  EXPECT_EQ(messages[1], "Stopping Vaultlift.exe utility");
}

TEST_F(SegregateWorkflowTest, StoreThatDoesNotOpenFails) {
  // The store folder exists but no index was written, so the store cannot be opened.
  std::filesystem::create_directories(testing_support::Utf8Path(storeFolder_));
  EXPECT_FALSE(driver::RunSegregateWorkflow(options_));
  EXPECT_TRUE(Names(ExtractedFolder()).empty());
}

}  // namespace
