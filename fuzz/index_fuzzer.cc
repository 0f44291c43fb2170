// Arbitrary bytes as the index "Quarantine.db": the store is opened (which migrates an older
// layout in place), every item is listed, and each listed item is compared with what the
// per-item reads give for it, which the listing promises to match.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/store_lock.h"
#include "fuzz_support.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/item_queries.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"

namespace {

using quarantine::QuarItem;
using quarantine::QuarItemEntry;

// Two entries match when kind, rootKey and name agree and their file information matches field by
// field; an entry with file information never matches one without.
bool SameEntry(const QuarItemEntry& a, const QuarItemEntry& b) {
  if (a.kind != b.kind || a.rootKey != b.rootKey || a.name != b.name) return false;
  // When either side lacks file information, they match only if both lack it.
  if (!a.fileInfo || !b.fileInfo) return !a.fileInfo && !b.fileInfo;
  const quarantine::QuarFileInfo& x = *a.fileInfo;
  const quarantine::QuarFileInfo& y = *b.fileInfo;
  return x.fileSize == y.fileSize && x.createTime == y.createTime && x.modifyTime == y.modifyTime &&
         x.accessTime == y.accessTime && x.actorProcessName == y.actorProcessName &&
         x.isCreated == y.isCreated && x.fileAttribute == y.fileAttribute;
}

// The listed item against its per-item reads.
void CompareWithPerItemReads(quarantine::QuarantineBackup* store, const QuarItem& listed) {
  // Only the id is carried over, so everything else in `read` comes from the per-item reads of the
  // store.
  QuarItem read;
  read.id = listed.id;
  // The same backupPath is handed to both reads in turn and then compared with the listing's
  // backupPath.
  std::optional<std::string> backupPath;
  fuzz::Check(quarantine::ReadItemFiles(store, &read, &backupPath) == quarantine::kStoreOk,
              "the files of a listed item read");
  fuzz::Check(
      quarantine::PopulateRegistryEntriesForGUID(store, &read, &backupPath) == quarantine::kStoreOk,
      "the registry entries of a listed item read");
  fuzz::Check(quarantine::ReadItemCustomStreams(store, &read) == quarantine::kStoreOk,
              "the custom streams of a listed item read");
  std::unique_ptr<quarantine::QuarVersionInfo> version;
  // The version is looked up by the id's formatted text, not through the item.
  fuzz::Check(quarantine::ReadItemVersion(store, quarantine::FormatItemId(listed.id), &version) ==
                  quarantine::kStoreOk,
              "the version of a listed item reads");

  // Check aborts the process, so both entry lists (kind and name of each) are printed before the
  // count check below can end the run.
  if (listed.entries.size() != read.entries.size()) {
    // What differs, for the report.
    for (const QuarItem* side : {&listed, static_cast<const QuarItem*>(&read)}) {
      std::fprintf(stderr, "%s:", side == &listed ? "listed" : "per-item");
      for (const auto& entry : side->entries)
        std::fprintf(stderr, " %u:%s", entry->kind, entry->name.c_str());
      std::fprintf(stderr, "\n");
    }
  }
  fuzz::Check(listed.backupPath == backupPath, "listing and per-item reads: backupPath");
  // The count is checked before the loop so that indexing `listed.entries[n]` never runs past the
  // listed entries.
  fuzz::Check(listed.entries.size() == read.entries.size(),
              "listing and per-item reads: entry count");
  for (std::size_t n = 0; n < read.entries.size(); ++n) {
    fuzz::Check(listed.entries[n] && SameEntry(*listed.entries[n], *read.entries[n]),
                "listing and per-item reads: entry");
  }
  // Checked before the fields are compared below, since both pointers are dereferenced there.
  fuzz::Check(listed.version && version, "a listed item has a version");
  fuzz::Check(listed.version->itemId == version->itemId &&
                  listed.version->major == version->major &&
                  listed.version->minor == version->minor &&
                  listed.version->creationDate == version->creationDate &&
                  listed.version->additional == version->additional,
              "listing and per-item reads: version");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 1 MiB (1 << 20 = 1048576 bytes) are skipped.
  if (size > 1 << 20) return 0;
  const std::string folder = fuzz::ScratchPath("store");
  // The folder is emptied each run so that a layout migrated for an earlier input does not carry
  // into this one.
  fuzz::RemoveAll(folder);
  fuzz::Check(quarantine::EnsureDirectory(folder), "store folder made");
  fuzz::WriteWholeFile(quarantine::IndexDatabasePath(folder), data, size);

  // The store lock is held across open, listing, per-item reads and close.
  std::lock_guard<std::recursive_mutex> lock(base::StoreLock());
  quarantine::QuarantineBackup* store = nullptr;
  const int opened = quarantine::OpenQuarantineBackup(&store, folder);
  if (opened != quarantine::kOpenOk) {
    // A failed open returns without closing, so it must not leave a store behind.
    fuzz::Check(store == nullptr, "a failed open leaves no store");
    return 0;
  }
  fuzz::Check(store != nullptr && store->connection() != nullptr, "an open store is connected");

  std::unique_ptr<quarantine::QuarItemList> list;
  const int listed = quarantine::ListQuarItems(store, &list);
  // Both ways: a successful listing must give a list, and a failed one must give none.
  fuzz::Check((listed == quarantine::kStoreOk) == static_cast<bool>(list),
              "a list exactly when the listing succeeds");
  if (list) {
    for (const auto& item : list->items) {
      fuzz::Check(static_cast<bool>(item), "listed items are there");
      CompareWithPerItemReads(store, *item);
    }
    // Each item is moved into FreeQuarItem only after all comparisons are done, leaving empty
    // pointers in the list.
    for (auto& item : list->items) quarantine::FreeQuarItem(std::move(item));
  }
  quarantine::CloseQuarantineBackup(store);
  return 0;
}
