// A sample quarantine store (written by the sample store builder) and a data folder in a fresh
// temporary folder, with the run options pointing at both: what the workflows run against. Each
// test ends holding as many descriptors (handles) as it began with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/run_options.h"
#include "driver/workflows.h"
#include "platform/locations.h"
#include "quarantine/store/csql_lite.h"
#include "quarantine/store/query_info.h"
#include "sample_store/index/sample_items.h"
#include "sample_store/index/sample_store_writer.h"
#include "support/host_tools.h"
#include "support/log_fixture.h"
#include "support/open_handle_count.h"
#include "support/temp_dir.h"

namespace driver_testing {

inline constexpr char kArchivePassword[] = "pinewood";

class WorkflowFixture : public testing_support::LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    std::filesystem::create_directories(testing_support::Utf8Path(data_));
    options_.quarantineFolder = storeFolder_;
    options_.dataFolder = data_;
    options_.email = "analyst@example.org";
    handlesAtStart_ = testing_support::OpenHandleCount();
  }

  // Every descriptor (or handle) that the test's runs opened is closed again, on every path.
  void TearDown() override {
    EXPECT_EQ(testing_support::OpenHandleCount(), handlesAtStart_)
        << "descriptors or handles left open";
    LogFixture::TearDown();
  }

  // Writes the store with `count` sample items (even ones archived, odd ones legacy).
  // `change` (may be empty) alters the planned items before they are written.
  void WriteStore(int count,
                  const std::function<void(std::vector<sample_store::SampleItem>&)>& change = {}) {
    items_ = sample_store::PlanSampleItems(storeFolder_, count);
    if (change) change(items_);
    std::string error;
    ASSERT_TRUE(sample_store::WriteSampleStore(storeFolder_, sample_store::IndexLayout::kCurrent,
                                               items_, &error))
        << error;
  }

  // Writes the store with `count` items, each item row large enough to fill a page of the index
  // on its own, then overwrites the page of the last item's row with bytes that are no page: a
  // walk of the item table reads the rows before it and stops there.
  void WriteStoreWithItemTableCutShort(int count) {
    WriteStore(count, [](std::vector<sample_store::SampleItem>& items) {
      for (auto& item : items) item.item.additionalInfo = std::string(3000, 'i');
    });
    const std::string indexPath = platform::JoinHostPath(storeFolder_, "Quarantine.db");
    const std::filesystem::path index = testing_support::Utf8Path(indexPath);
    std::string bytes = testing_support::ReadFileBytes(index);
    ASSERT_GT(bytes.size(), 100u);
    const auto byteAt = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t pageSize = byteAt(16) << 8 | byteAt(17);
    if (pageSize == 1) pageSize = 65536;
    std::size_t root = 0;
    {
      quarantine::Csql_lite db;
      ASSERT_TRUE(db.Open(indexPath));
      quarantine::QueryInfo query(
          "SELECT rootpage FROM sqlite_master WHERE type='table' AND name='BackupItems';");
      ASSERT_TRUE(db.Execute(query));
      ASSERT_EQ(query.rows.size(), 1u);
      root = static_cast<std::size_t>((*query.rows[0])[0].Int64());
      db.Close(false);
    }
    // The root of a table that spans pages is an interior page (type 5); the right-most child
    // holds the rows with the highest rowids: the last item's.
    const std::size_t rootAt = (root - 1) * pageSize + (root == 1 ? 100 : 0);
    ASSERT_EQ(byteAt(rootAt), 5u) << "the item table fits one page";
    const std::size_t last = static_cast<std::size_t>(byteAt(rootAt + 8)) << 24 |
                             byteAt(rootAt + 9) << 16 | byteAt(rootAt + 10) << 8 |
                             byteAt(rootAt + 11);
    ASSERT_LE(last * pageSize, bytes.size());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((last - 1) * pageSize), pageSize,
                '\xff');
    testing_support::WriteFileBytes(index, bytes);
  }

  // The registry form of the n-th item's GUID.
  std::string GuidText(std::size_t n) const {
    std::string text = items_.at(n).item.guid;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "{" + text + "}";
  }

  // The cache text that lists every item, in set order.
  std::string CacheOfAllItems() const {
    std::vector<std::string> guids;
    for (std::size_t n = 0; n < items_.size(); ++n) guids.push_back(GuidText(n));
    std::sort(guids.begin(), guids.end());
    std::string text;
    for (const std::string& guid : guids) text += guid + "\r\n";
    return text;
  }

  // The names in `folder`, sorted; empty when it does not exist.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(testing_support::Utf8Path(folder), error)) {
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static bool Exists(const std::string& path) {
    return std::filesystem::exists(testing_support::Utf8Path(path));
  }
  static std::string Read(const std::string& path) {
    return testing_support::ReadFileBytes(testing_support::Utf8Path(path));
  }

  std::string UploadFolder() const { return platform::JoinHostPath(data_, "Upload"); }
  std::string ExtractedFolder() const { return platform::JoinHostPath(data_, "ExtractedItems"); }
  std::string CachePath() const { return platform::JoinHostPath(UploadFolder(), "guid_cache.txt"); }

  // The index of the first logged message equal to `message` at or after `from`; npos if none.
  std::size_t FindLogged(const std::vector<std::string>& messages, const std::string& message,
                         std::size_t from = 0) const {
    for (std::size_t i = from; i < messages.size(); ++i) {
      if (messages[i] == message) return i;
    }
    return std::string::npos;
  }

  // Every message of `expected` logged, in this order (others may come between).
  void ExpectLoggedInOrder(const std::vector<std::string>& expected) const {
    const std::vector<std::string> messages = LoggedMessages();
    std::size_t from = 0;
    for (const std::string& message : expected) {
      const std::size_t at = FindLogged(messages, message, from);
      ASSERT_NE(at, std::string::npos) << "not logged (in order): " << message;
      from = at + 1;
    }
  }

  // How often `message` was logged.
  std::size_t CountLogged(const std::string& message) const {
    const std::vector<std::string> messages = LoggedMessages();
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
  }

  // The members of the encrypted archive at `zipPath` with their bytes, as Info-ZIP's unzip
  // extracts them with the archive password into `scratch`. False when unzip failed.
  static bool UnzipMembers(const std::string& zipPath, const std::string& scratch,
                           std::map<std::string, std::string>& members) {
    std::filesystem::create_directories(testing_support::Utf8Path(scratch));
    const std::string command = "unzip -qq -o -P " + std::string(kArchivePassword) + " " +
                                testing_support::ShellQuote(zipPath) + " -d " +
                                testing_support::ShellQuote(scratch);
    if (!testing_support::RunHostCommand(command)) return false;
    for (const std::string& name : Names(scratch)) {
      members[name] = Read(platform::JoinHostPath(scratch, name));
    }
    return true;
  }

  // The restored files of the n-th item: name and bytes.
  std::map<std::string, std::string> RestoredFiles(std::size_t n) const {
    std::map<std::string, std::string> files;
    for (const auto& file : items_.at(n).files) {
      if (!file.restoredAs.empty()) files[file.restoredAs] = file.content;
    }
    return files;
  }

  testing_support::TempDir dir_;
  std::string storeFolder_ = dir_.Child("Quarantine");
  std::string data_ = dir_.Child("Vaultlift");
  driver::RunOptions options_;
  std::vector<sample_store::SampleItem> items_;
  std::size_t handlesAtStart_ = 0;
};

}  // namespace driver_testing
