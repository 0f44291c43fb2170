// Restoring a listed item's files through the store: the item's file rows go
// to the restore, which writes them into the destination folder.
#include "quarantine/store/restore_item_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/store_lock.h"
#include "platform/locations.h"
#include "quarantine/store/item_listing.h"
#include "sample_store/index/sample_store_writer.h"
#include "store_test_util.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarantineBackup;
using quarantine::QuarItem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::Utf8Path;

// Returns the file name's raw u8string bytes as a std::string, so names can be compared with the
// byte texts the samples declare.
std::string NameOf(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// Hears of every file the restore wrote.
class Heard : public quarantine::RestoredFileListener {
 public:
  // Records the written file's name and the text of column 3 of the row it came from. The first
  // test matches that text against each file's original path, in row order.
  void FileRestored(const quarantine::FileRows& rows, std::size_t rowIndex,
                    const std::string& restoredPath) override {
    names.insert(NameOf(Utf8Path(restoredPath)));
    originalPaths.push_back(quarantine::ColumnText(*rows.at(rowIndex), 3));
  }
  std::set<std::string> names;
  std::vector<std::string> originalPaths;
};

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(NameOf(entry.path()));
  }
  return names;
}

// Each test writes a sample store into Q, opens it into store_, and restores into out, which is
// created empty here. TearDown closes the store while holding the store lock, as List does when
// listing.
class RestoreItemFilesTest : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    folder_ = dir_.Child("Q");
    destination_ = dir_.Child("out");
    std::filesystem::create_directories(Utf8Path(destination_));
  }
  void TearDown() override {
    base::StoreLockGuard guard(base::StoreLock());
    quarantine::CloseQuarantineBackup(store_);
  }

  void Open(const std::vector<sample_store::SampleItem>& items) {
    std::string error;
    ASSERT_TRUE(
        sample_store::WriteSampleStore(folder_, sample_store::IndexLayout::kCurrent, items, &error))
        << error;
    // Open must succeed before List or any restore is called, since both use store_.
    ASSERT_EQ(quarantine::OpenQuarantineBackup(&store_, folder_), quarantine::kOpenOk);
  }

  // Lists the opened store's items under the store lock. list->items follows the order the samples
  // were planned in, which the tests rely on when they index both by the same n.
  std::unique_ptr<quarantine::QuarItemList> List() {
    base::StoreLockGuard guard(base::StoreLock());
    std::unique_ptr<quarantine::QuarItemList> list;
    EXPECT_EQ(quarantine::ListQuarItems(store_, &list), 0);
    return list;
  }

  TempDir dir_;
  std::string folder_;
  std::string destination_;
  QuarantineBackup* store_ = nullptr;
};

// The two planned items are one archived and one legacy item. Each gets its own folder under out
// so their files cannot mix.
TEST_F(RestoreItemFilesTest, ArchivedAndLegacyFilesComeBackWithTheirBytes) {
  const auto samples = sample_store::PlanSampleItems(folder_, 2);  // archived, legacy
  Open(samples);
  const auto list = List();
  ASSERT_EQ(list->count(), 2);
  for (std::size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(samples[n].item.guid);
    const std::string out = platform::JoinHostPath(destination_, samples[n].item.guid);
    std::filesystem::create_directories(Utf8Path(out));
    Heard heard;
    // count starts at 99 and must read 2 afterwards, so this call sets it rather than adding to
    // it.
    std::uint32_t count = 99;
    EXPECT_EQ(quarantine::RestoreItemFiles(&heard, list->items[n].get(), store_, out, &count), 0);
    EXPECT_EQ(count, 2u);
    std::set<std::string> expected;
    std::vector<std::string> originals;
    for (const auto& file : samples[n].files) {
      const std::string& path = file.row.originalPath;
      // The expected name is the original path after its last backslash. A path without one would
      // give rfind's npos plus 1, that is 0, and keep the whole path.
      const std::string name = path.substr(path.rfind('\\') + 1);
      expected.insert(name);
      originals.push_back(path);
      EXPECT_TRUE(ReadFileBytes(Utf8Path(out) / Utf8Path(name)) == file.content) << name;
    }
    EXPECT_EQ(FilesIn(Utf8Path(out)), expected);
    EXPECT_EQ(heard.names, expected);
    EXPECT_EQ(heard.originalPaths, originals);  // in the order of the item's file rows
  }
}

TEST_F(RestoreItemFilesTest, TheRestoresStatusIsReturned) {
  const auto samples = sample_store::PlanSampleItems(folder_, 1);
  Open(samples);
  // Removing the first file's backup leaves the item listed but unreadable: the status comes back
  // as kRestoreFailed, count is 0, and out stays empty.
  std::filesystem::remove(Utf8Path(samples[0].files[0].row.backupFilename));  // the zip
  const auto list = List();
  std::uint32_t count = 99;
  EXPECT_EQ(
      quarantine::RestoreItemFiles(nullptr, list->items[0].get(), store_, destination_, &count),
      static_cast<int>(quarantine::kRestoreFailed));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(FilesIn(Utf8Path(destination_)).empty());
}

TEST_F(RestoreItemFilesTest, MissingArgumentsGiveOne) {
  Open(sample_store::PlanSampleItems(folder_, 1));
  const auto list = List();
  const QuarItem* item = list->items[0].get();
  std::uint32_t count = 99;
  // A null store or a null item is refused with kStoreBadArgument and leaves the 99 in place. A
  // null count is refused as well.
  EXPECT_EQ(quarantine::RestoreItemFiles(nullptr, item, nullptr, destination_, &count),
            quarantine::kStoreBadArgument);
  EXPECT_EQ(quarantine::RestoreItemFiles(nullptr, nullptr, store_, destination_, &count),
            quarantine::kStoreBadArgument);
  EXPECT_EQ(count, 99u);  // nothing to set it in yet
  EXPECT_EQ(quarantine::RestoreItemFiles(nullptr, item, store_, destination_, nullptr),
            quarantine::kStoreBadArgument);
  // The count is set to 0 before the destination is looked at.
  EXPECT_EQ(quarantine::RestoreItemFiles(nullptr, item, store_, "", &count),
            quarantine::kStoreBadArgument);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(FilesIn(Utf8Path(destination_)).empty());
}

TEST_F(RestoreItemFilesTest, ItemsWithoutFileRows) {
  auto samples = sample_store::PlanSampleItems(folder_, 2);
  // The lists are cleared before Open, so the written index has no file rows for either item and
  // no rows at all for the second.
  samples[0].files.clear();  // registry rows only
  samples[1].files.clear();
  samples[1].registry.clear();  // neither files nor registry rows
  Open(samples);
  const auto list = List();
  ASSERT_EQ(list->count(), 2);
  Heard heard;
  std::uint32_t count = 99;
  // Registry rows only: the restore gets no file row and restores nothing.
  EXPECT_EQ(
      quarantine::RestoreItemFiles(&heard, list->items[0].get(), store_, destination_, &count), 0);
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_EQ(
      quarantine::RestoreItemFiles(&heard, list->items[1].get(), store_, destination_, &count), 0);
  EXPECT_EQ(count, 0u);
  // Neither call reported a file to the listener or wrote one, although both returned 0.
  EXPECT_TRUE(heard.names.empty());
  EXPECT_TRUE(FilesIn(Utf8Path(destination_)).empty());

  // Without a file table the item with registry rows still goes on to read
  // its file rows, which fails; the one without any row stops at its count.
  ASSERT_TRUE(store_->connection()->Execute("DROP TABLE BackupFiles;"));
  EXPECT_EQ(
      quarantine::RestoreItemFiles(nullptr, list->items[0].get(), store_, destination_, &count),
      quarantine::kStoreQueryFailed);
  EXPECT_EQ(
      quarantine::RestoreItemFiles(nullptr, list->items[1].get(), store_, destination_, &count), 0);
}

TEST_F(RestoreItemFilesTest, RunsWhileTheCallerHoldsTheStoreLock) {
  Open(sample_store::PlanSampleItems(folder_, 1));
  const auto list = List();
  // The guard lives for the whole call, so the restore completes and writes both files while this
  // thread holds the store lock.
  base::StoreLockGuard guard(base::StoreLock());
  std::uint32_t count = 0;
  EXPECT_EQ(
      quarantine::RestoreItemFiles(nullptr, list->items[0].get(), store_, destination_, &count), 0);
  EXPECT_EQ(count, 2u);
}

}  // namespace
