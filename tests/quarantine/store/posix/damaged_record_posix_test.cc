// An index found by the fuzzer (kept in its corpus): one registry row's record is cut short, so a
// walk of the whole registry table stops there while the statements of the other items never
// reach it. Every listed item must still hold exactly what its own reads give.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/store_lock.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/item_queries.h"
#include "quarantine/store/quarantine_backup.h"
#include "support/temp_dir.h"

namespace {

using quarantine::QuarItem;

std::vector<std::string> Names(const QuarItem& item) {
  std::vector<std::string> names;
  for (const auto& entry : item.entries) {
    names.push_back(std::to_string(entry->kind) + ":" + entry->name);
  }
  return names;
}

TEST(DamagedRecordTest, EveryListedItemHoldsWhatItsOwnReadsGive) {
  testing_support::TempDir dir;
  const std::filesystem::path folder = dir.path() / "Q";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(
      std::filesystem::path(VAULTLIFT_FUZZ_CORPUS) / "index" / "damaged_registry_record.db",
      folder / "Quarantine.db");

  base::StoreLockGuard guard(base::StoreLock());
  quarantine::QuarantineBackup* store = nullptr;
  ASSERT_EQ(quarantine::OpenQuarantineBackup(&store, folder.string()), quarantine::kOpenOk);
  std::unique_ptr<quarantine::QuarItemList> list;
  ASSERT_EQ(quarantine::ListQuarItems(store, &list), quarantine::kStoreOk);
  ASSERT_FALSE(list->items.empty());
  std::size_t withRegistry = 0;
  for (const auto& listed : list->items) {
    QuarItem alone;
    alone.id = listed->id;
    std::optional<std::string> backupPath;
    quarantine::ReadItemFiles(store, &alone, &backupPath);
    quarantine::PopulateRegistryEntriesForGUID(store, &alone, &backupPath);
    quarantine::ReadItemCustomStreams(store, &alone);
    EXPECT_EQ(Names(*listed), Names(alone)) << quarantine::FormatItemId(listed->id);
    for (const auto& entry : alone.entries) {
      if (entry->kind != quarantine::kEntryFile && entry->kind != quarantine::kEntryCustomStream) {
        ++withRegistry;
        break;
      }
    }
  }
  // The item whose statements never reach the damaged row keeps its registry entries.
  EXPECT_GE(withRegistry, 1u);
  for (auto& item : list->items) quarantine::FreeQuarItem(std::move(item));
  quarantine::CloseQuarantineBackup(store);
}

}  // namespace
