#include "quarantine/store/item_listing.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.h"
#include "quarantine/store/archive_path.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/item_parts.h"
#include "quarantine/store/listing_tables.h"
#include "quarantine/store/row_stream.h"

namespace quarantine {
namespace {

// Item rows that share an identifier each get a copy of its records: an index shaped so that
// thousands of rows share one with thousands of records would ask for billions of them.
constexpr std::size_t kMaxCopiedRecords = 1'000'000;

// The copies of records that the listing would make, beyond the records themselves.
std::size_t CopiesNeeded(PartsById& byId) {
  std::size_t copies = 0;
  for (const SharedParts& shared : byId.all()) {
    if (shared.itemsLeft < 2) continue;
    const ItemParts& parts = shared.parts;
    copies += (shared.itemsLeft - 1) *
              (parts.files.size() + parts.registry.size() + parts.streams.size());
  }
  return copies;
}

// The item's share of `shared`: moved to the last item that takes it, copied
// for the others.
EntryList TakeEntries(EntryList& entries, bool last) {
  if (last) return std::move(entries);
  EntryList copies;
  copies.reserve(entries.size());
  for (const auto& entry : entries) copies.push_back(CopyEntry(*entry));
  return copies;
}

// Gives `item` its records as its per-item reads would, in their order: files
// (and backupPath), registry entries, custom streams, version. Returns the
// status of the first read that fails.
int CompleteItem(QuarItem& item, SharedParts& shared, std::string_view folder) {
  ItemParts& parts = shared.parts;
  const bool last = --shared.itemsLeft == 0;
  if (parts.filesFailed) return kStoreQueryFailed;
  item.entries = TakeEntries(parts.files, last);
  if (parts.hasFileRow) item.backupPath = parts.firstBackupFilename;

  const std::string idText = FormatItemId(item.id);
  if (!item.backupPath) item.backupPath = MakeArchivePath(folder, idText);
  if (parts.invalidRootKey) {
    LogInvalidRootKey(idText);
    return kStoreQueryFailed;
  }
  AppendEntries(item.entries, TakeEntries(parts.registry, last));
  AppendEntries(item.entries, TakeEntries(parts.streams, last));

  if (parts.versionFailed) return kStoreQueryFailed;
  if (!parts.version) return kStoreNotFound;
  item.version =
      last ? std::move(parts.version) : std::make_unique<QuarVersionInfo>(*parts.version);
  return kStoreOk;
}

// A read transaction for the whole listing: every table is read from the
// same state of the index, under the schema whose plans order the rows.
class ReadTransaction {
 public:
  explicit ReadTransaction(ISQLInterface& connection)
      : connection_(connection), open_(connection.Execute(std::string(kBeginTransaction))) {}
  ~ReadTransaction() {
    if (!open_) return;
    try {
      connection_.Execute(std::string(kCommitTransaction));
    } catch (const std::bad_alloc&) {
      // Left open without memory to end it; closing the store ends it.
    }
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  ISQLInterface& connection_;
  bool open_;
};

int ListItems(QuarantineBackup& store, ISQLInterface& connection, QuarItemList& list) {
  ReadTransaction transaction(connection);
  // The items, in the order the table returns them; a failed query yields no
  // (more) rows, and the list says that it is incomplete.
  std::vector<std::unique_ptr<QuarItem>> items;
  RowStream itemRows(kSelectItems, [&items](SqlRow& row) { items.push_back(ItemFromRow(row)); });
  const bool complete = connection.Execute(itemRows);
  if (itemRows.outOfMemory()) throw std::bad_alloc();
  if (!complete) {
    base::LogMessage(base::kLogLevelMain, base::kLogQuarantine,
                     "Reading the items of the index stopped after %u of them",
                     static_cast<std::uint32_t>(std::min<std::size_t>(items.size(), UINT32_MAX)));
    // Nothing read is no listing at all, never an empty store.
    if (items.empty()) return kStoreQueryFailed;
  }

  PartsById byId(items);
  if (!byId.empty()) {
    for (const ItemTable table : kItemTables) ReadTableForAll(connection, table, byId);
  }

  if (const std::size_t copies = CopiesNeeded(byId); copies > kMaxCopiedRecords) {
    base::LogMessage(base::kLogLevelMain, base::kLogQuarantine,
                     "Items that share an identifier need %u copies of their records, more than "
                     "the %u a listing makes",
                     static_cast<std::uint32_t>(std::min<std::size_t>(copies, UINT32_MAX)),
                     static_cast<std::uint32_t>(kMaxCopiedRecords));
    return kStoreOutOfMemory;
  }
  int status = kStoreOk;
  for (std::size_t n = 0; n < items.size(); ++n) {
    status = CompleteItem(*items[n], byId.OfItem(n), store.folder());
    if (status != kStoreOk) break;
  }
  if (status != kStoreOk) {
    for (auto& item : items) FreeQuarItem(std::move(item));
    return status;
  }
  list.items = std::move(items);
  list.complete = complete;
  return kStoreOk;
}

}  // namespace

int ListQuarItems(QuarantineBackup* store, std::unique_ptr<QuarItemList>* list) {
  if (list != nullptr) list->reset();
  ISQLInterface* connection = store != nullptr ? store->connection() : nullptr;
  if (connection == nullptr) return kStoreNoConnection;
  if (list == nullptr) return kStoreBadArgument;
  auto made = std::unique_ptr<QuarItemList>(new (std::nothrow) QuarItemList());
  if (!made) return kStoreOutOfMemory;
  try {
    const int status = ListItems(*store, *connection, *made);
    if (status != kStoreOk) return status;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
  *list = std::move(made);
  return kStoreOk;
}

}  // namespace quarantine
