// A sample quarantine store (written by the sample store builder), an open backup handle on it,
// a data folder with "Upload" and a staging folder, and a registry holding an agent identity:
// what the metadata passes run against.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "package/agent_guid.h"
#include "package/backup_handle.h"
#include "package/items_metadata.h"
#include "platform/fake_registry.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "platform/registry.h"
#include "sample_store/index/sample_items.h"
#include "sample_store/index/sample_store_writer.h"
#include "support/log_fixture.h"
#include "support/temp_dir.h"

namespace package_testing {

// Matches the text SetUp stores in the registry, so tests can expect it on the AgentGUID line;
// SetUp spells it again as a u-prefixed literal because RegistryStringBytes is given that form.
inline constexpr char kAgentGuid[] = "{5E7A0C11-2B3D-4F5E-9A8B-7C6D5E4F3A21}";

class ItemsMetadataFixture : public testing_support::LogFixture {
 protected:
  // Folders are made outermost first, since Upload sits inside the data folder and staging inside
  // Upload; any failed step stops SetUp through ASSERT_EQ.
  void SetUp() override {
    LogFixture::SetUp();
    ASSERT_EQ(platform::MakeDirectory(data_), platform::kErrorSuccess);
    ASSERT_EQ(platform::MakeDirectory(upload_), platform::kErrorSuccess);
    ASSERT_EQ(platform::MakeDirectory(staging_), platform::kErrorSuccess);
    registry_.SetValue(
        std::string(package::kAgentRegistryKey), std::string(package::kAgentGuidValueName),
        platform::kRegSz,
        testing_support::RegistryStringBytes(u"{5E7A0C11-2B3D-4F5E-9A8B-7C6D5E4F3A21}"));
  }

  // `count` sample items.
  std::vector<sample_store::SampleItem> Items(int count) const {
    // Only plans the items for the store folder; tests edit the returned rows before OpenStore
    // writes them.
    return sample_store::PlanSampleItems(storeFolder_, count);
  }

  // Writes the store with `items` and opens the handle on it.
  void OpenStore(const std::vector<sample_store::SampleItem>& items) {
    std::string error;
    ASSERT_TRUE(sample_store::WriteSampleStore(storeFolder_, sample_store::IndexLayout::kCurrent,
                                               items, &error))
        << error;
    // The handle must name the folder before OpenBackupHandle; a test that never calls OpenStore
    // runs its passes on an unopened handle.
    handle_.quarantineFolder = storeFolder_;
    ASSERT_TRUE(package::OpenBackupHandle(handle_));
  }

  // Passes nothingToSubmit_ and restoredFileCount_ by reference, so tests read the pass's verdicts
  // from them afterwards.
  bool Run() {
    return package::WriteItemsMetadata(handle_, staging_, nothingToSubmit_, restoredFileCount_,
                                       registry_);
  }

  std::string MetadataPath() const {
    return platform::JoinHostPath(staging_, package::kMetadataFileName);
  }
  std::string Metadata() const {
    return testing_support::ReadFileBytes(testing_support::Utf8Path(MetadataPath()));
  }
  // The cache sits in Upload, beside the staging folder rather than inside it, so it outlives a
  // staging folder that a test deletes.
  std::string CachePath() const { return platform::JoinHostPath(upload_, "guid_cache.txt"); }
  std::string Cache() const {
    return testing_support::ReadFileBytes(testing_support::Utf8Path(CachePath()));
  }
  bool CacheExists() const {
    return std::filesystem::exists(testing_support::Utf8Path(CachePath()));
  }
  void WriteCache(const std::string& bytes) const {
    testing_support::WriteFileBytes(testing_support::Utf8Path(CachePath()), bytes);
  }
  bool Restored(const std::string& folder, const std::string& name) const {
    return std::filesystem::exists(testing_support::Utf8Path(platform::JoinHostPath(folder, name)));
  }

  // How often `message` was logged.
  std::size_t Logged(const std::string& message) const {
    // Counts only whole-message matches, so a message logged with other text around it counts
    // zero.
    const std::vector<std::string> messages = LoggedMessages();
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
  }

  // Declaration order matters: each path below is built from members declared above it, starting
  // with dir_.
  testing_support::TempDir dir_;
  std::string storeFolder_ = dir_.Child("Quarantine");
  std::string data_ = dir_.Child("Vaultlift");
  std::string upload_ = platform::JoinHostPath(data_, "Upload");
  std::string staging_ = platform::JoinHostPath(upload_, "vlift_3F2A9C01B7E4_120826_031558");
  testing_support::FakeRegistry registry_;
  package::BackupHandle handle_;
  bool nothingToSubmit_ = false;
  // Starts at 99 so a test can tell whether a pass set the count, even when it sets it to zero.
  std::uint32_t restoredFileCount_ = 99;
};

}  // namespace package_testing
