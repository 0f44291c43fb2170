#include "quarantine/store/item_listing.h"

#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarantine/store/archive_path.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/item_parts.h"
#include "quarantine/store/row_order.h"
#include "quarantine/store/row_stream.h"

namespace quarantine {
namespace {

struct IdHash {
  std::size_t operator()(const QuarItemId& id) const {
    std::uint64_t low = 0;
    std::memcpy(&low, id.data4.data(), sizeof low);
    const std::uint64_t high =
        (std::uint64_t{id.data1} << 32) ^ (std::uint64_t{id.data2} << 16) ^ id.data3;
    return std::hash<std::uint64_t>()(high * 0x9E3779B97F4A7C15ull ^ low);
  }
};

// The parts of every distinct identifier among the listed items: items that
// share an identifier bind the same text and get the same rows.
struct SharedParts {
  ItemParts parts;
  std::size_t itemsLeft = 0;  // listed items that have not taken their copy yet
};
using PartsById = std::unordered_map<QuarItemId, SharedParts, IdHash>;

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

// The identifier whose index text is exactly `value`. A per-item statement
// compares its bound text with the column by type and binary collation, so
// only a text column with that very text matches; never a number, a blob, or
// the text in other letter case.
std::optional<QuarItemId> IdOfIndexText(const SqlValue& value) {
  if (value.kind() != SqlValue::Kind::WideText) return std::nullopt;
  const std::u16string& text = value.Wide();
  if (text.size() != 36) return std::nullopt;
  char narrow[36];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != u'-' : !IsHexDigit(text[i])) return std::nullopt;
    narrow[i] = static_cast<char>(text[i]);
  }
  return ParseItemId(std::string_view(narrow, sizeof narrow));
}

// Reads `table` for every identifier in `byId`: in one pass when the
// per-item statement's order can be had from the whole table, else with the
// per-item statement for each identifier.
void ReadTable(ISQLInterface& connection, ItemTable table, PartsById& byId) {
  const std::string_view perItem = PerItemStatement(table);
  if (const auto order = PerItemRowOrder(connection, perItem)) {
    RowStream query(WholeTableStatement(perItem, *order), [&byId, table](SqlRow& row) {
      const auto id = IdOfIndexText(row.back());
      if (!id) return;
      const auto found = byId.find(*id);
      if (found != byId.end()) found->second.parts.AddRow(table, row);
    });
    const bool ran = connection.Execute(query);
    if (query.outOfMemory()) throw std::bad_alloc();
    if (ran) return;
    if (connection.LastError() == 0) {
      // It failed while it ran, as each item's statement would now.
      for (auto& [id, shared] : byId) shared.parts.StatementFailed(table);
      return;
    }
    // The whole-table statement does not prepare on this index: no row was
    // read, and each item's own statement decides.
  }
  for (auto& [id, shared] : byId) {
    ReadItemRows(connection, table, FormatItemId(id), shared.parts);
  }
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
  // The items, in the order the table returns them; a failed query simply
  // yields no (more) rows.
  std::vector<std::unique_ptr<QuarItem>> items;
  RowStream itemRows(kSelectItems, [&items](SqlRow& row) { items.push_back(ItemFromRow(row)); });
  connection.Execute(itemRows);
  if (itemRows.outOfMemory()) throw std::bad_alloc();

  PartsById byId;
  byId.reserve(items.size());
  for (const auto& item : items) ++byId[item->id].itemsLeft;
  if (!byId.empty()) {
    for (const ItemTable table : kItemTables) ReadTable(connection, table, byId);
  }

  int status = kStoreOk;
  for (auto& item : items) {
    status = CompleteItem(*item, byId.at(item->id), store.folder());
    if (status != kStoreOk) break;
  }
  if (status != kStoreOk) {
    for (auto& item : items) FreeQuarItem(std::move(item));
    return status;
  }
  list.items = std::move(items);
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
