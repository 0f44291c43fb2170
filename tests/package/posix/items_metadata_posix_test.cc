// A metadata file whose writes fail (the file size limit stands in for a full disk) fails the
// pass: the items it described are not recorded as sent and the cache is not saved.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "package/items_metadata_fixture.h"
#include "support/posix/file_size_limit.h"

namespace {

using testing_support::ScopedFileSizeLimit;

// The limit lies above the log's few lines and far below the metadata text: the items have no
// files to restore (so the restore logs nothing) and detection names of 259 control characters,
// each written as a six-character escape.
constexpr rlim_t kLimit = 1200;

class ItemsMetadataPosixTest : public package_testing::ItemsMetadataFixture {
 protected:
  std::vector<sample_store::SampleItem> LongNamedItemsWithoutFiles(int count) const {
    std::vector<sample_store::SampleItem> items = Items(count);
    for (sample_store::SampleItem& item : items) {
      item.item.detectionName = std::string(259, '\x01');
      item.files.clear();
      item.registry.clear();
      item.streams.clear();
    }
    return items;
  }
};

TEST_F(ItemsMetadataPosixTest, AMetadataFileNotWrittenCompletelyFailsThePass) {
  OpenStore(LongNamedItemsWithoutFiles(3));
  const std::string old = "{6F1C2A92-0B3D-4E5F-8A7B-C9D0E1F20002}\r\n";
  WriteCache(old);
  handle_.writeCacheAfterMetadata = true;
  bool result = true;
  {
    ScopedFileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    result = Run();
  }
  EXPECT_FALSE(result);
  EXPECT_FALSE(nothingToSubmit_);
  EXPECT_EQ(restoredFileCount_, 0u);
  EXPECT_EQ(handle_.sentGuids, std::set<std::string>{"{6F1C2A92-0B3D-4E5F-8A7B-C9D0E1F20002}"});
  EXPECT_EQ(Cache(), old);
  EXPECT_EQ(Logged("Failed to write metadata file " + MetadataPath() + " 0xdf"), 1u);
}

TEST_F(ItemsMetadataPosixTest, OneItemsMetadataNotWrittenCompletelyIsAFailure) {
  OpenStore(LongNamedItemsWithoutFiles(1));
  std::string itemFolder;
  bool result = true;
  {
    ScopedFileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.ok());
    result = package::WriteItemMetadata(handle_, data_, 0, itemFolder);
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(Logged("Failed to write metadata file " +
                   platform::JoinHostPath(itemFolder, package::kMetadataFileName) + " 0xdf"),
            1u);
}

// The same items with no limit: the pass succeeds, so the failures above come from the limit.
TEST_F(ItemsMetadataPosixTest, TheSameItemsWithoutALimitAreWritten) {
  OpenStore(LongNamedItemsWithoutFiles(3));
  handle_.writeCacheAfterMetadata = true;
  EXPECT_TRUE(Run());
  EXPECT_GT(Metadata().size(), 3 * kLimit);
  EXPECT_EQ(handle_.sentGuids.size(), 3u);
}

}  // namespace
