/*
 * Runs one item's per-item statements on the store's connection and moves the resulting rows into
 * the caller's item or out-parameters. Each operation builds a fresh ItemParts, lets ReadItemRows
 * fill it for one table, and then takes the parts it needs, so rows become records the same way
 * they do in the listing. A missing connection is reported before any bad argument, and
 * std::bad_alloc from reading is turned into kStoreOutOfMemory. ReadItemFiles replaces the item's
 * entries while the registry and custom-stream reads append to them, so it must run first for
 * files to stay ahead and not wipe the others.
 */
#include "quarantine/store/item_queries.h"

#include <new>
#include <utility>

#include "quarantine/store/archive_path.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/item_parts.h"

namespace quarantine {
namespace {

// A null store counts as no connection, so callers report kStoreNoConnection rather than
// kStoreBadArgument for it.
ISQLInterface* ConnectionOf(QuarantineBackup* store) {
  return store != nullptr ? store->connection() : nullptr;
}

}  // namespace

int ReadItemFiles(QuarantineBackup* store, QuarItem* item, std::optional<std::string>* backupPath) {
  ISQLInterface* connection = ConnectionOf(store);
  if (connection == nullptr) return kStoreNoConnection;
  if (item == nullptr || backupPath == nullptr) return kStoreBadArgument;
  try {
    ItemParts parts;
    // False only when the statement did not run to its end; for files that fails the whole read,
    // and item->entries and backupPath are left untouched.
    if (!ReadItemRows(*connection, ItemTable::kFiles, FormatItemId(item->id), parts)) {
      return kStoreQueryFailed;
    }
    // With no file row, backupPath keeps whatever it held; with a row it becomes the first row's
    // backupFilename, which may itself be none.
    if (parts.hasFileRow) *backupPath = std::move(parts.firstBackupFilename);
    // Assignment, not append: entries the item already held are dropped.
    item->entries = std::move(parts.files);
    return kStoreOk;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

int PopulateRegistryEntriesForGUID(QuarantineBackup* store, QuarItem* item,
                                   std::optional<std::string>* backupPath) {
  ISQLInterface* connection = ConnectionOf(store);
  if (connection == nullptr) return kStoreNoConnection;
  if (item == nullptr || backupPath == nullptr) return kStoreBadArgument;
  try {
    const std::string idText = FormatItemId(item->id);
    // A path already set, for example by ReadItemFiles, is kept; only one that is none gets the
    // archive path built from the store folder and the identifier text.
    if (!*backupPath) *backupPath = MakeArchivePath(store->folder(), idText);
    ItemParts parts;
    ReadItemRows(*connection, ItemTable::kRegistry, idText, parts);  // failure: none added
    // One row with an unknown root key rejects the whole set and nothing is appended, although
    // backupPath may already have been filled above.
    if (parts.invalidRootKey) {
      LogInvalidRootKey(idText);
      return kStoreQueryFailed;
    }
    AppendEntries(item->entries, std::move(parts.registry));
    return kStoreOk;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

int ReadItemCustomStreams(QuarantineBackup* store, QuarItem* item) {
  ISQLInterface* connection = ConnectionOf(store);
  if (connection == nullptr) return kStoreNoConnection;
  if (item == nullptr) return kStoreBadArgument;
  try {
    ItemParts parts;
    // The result is ignored: a failed statement leaves parts.streams empty, so the item gains no
    // streams and the call still gives kStoreOk.
    ReadItemRows(*connection, ItemTable::kCustomStreams, FormatItemId(item->id), parts);
    AppendEntries(item->entries, std::move(parts.streams));
    return kStoreOk;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

int ReadItemVersion(QuarantineBackup* store, std::string_view idText,
                    std::unique_ptr<QuarVersionInfo>* version) {
  ISQLInterface* connection = ConnectionOf(store);
  // Every exit resets *version when there is one, so no caller ever sees a stale record after a
  // failure.
  if (connection == nullptr) {
    if (version != nullptr) version->reset();
    return kStoreNoConnection;
  }
  if (idText.empty() || version == nullptr) {
    if (version != nullptr) version->reset();
    return kStoreBadArgument;
  }
  // Cleared before the query so that the kStoreQueryFailed and kStoreNotFound returns inside the
  // try also leave it none.
  version->reset();
  try {
    ItemParts parts;
    if (!ReadItemRows(*connection, ItemTable::kVersions, idText, parts)) {
      return kStoreQueryFailed;
    }
    // The statement ran but gave no row for this identifier, so the result is kStoreNotFound
    // rather than a query failure.
    if (!parts.version) return kStoreNotFound;
    *version = std::move(parts.version);
    return kStoreOk;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

std::uint32_t CountItemEntries(QuarantineBackup* store, const QuarItemId& id) {
  ISQLInterface* connection = ConnectionOf(store);
  if (connection == nullptr) return 0;
  const SqlValue idText = SqlValue::FromText(FormatItemId(id));
  std::uint32_t count = 0;
  // Each query's first column is added only when the query ran and returned a row, so a result of
  // 0 can also mean that both queries failed.
  for (const std::string_view sql : {kCountFiles, kCountRegistry}) {
    QueryInfo query(sql, idText);
    if (connection->Execute(query) && !query.rows.empty()) {
      count += static_cast<std::uint32_t>(ColumnInt32(*query.rows.front(), 0));
    }
  }
  return count;
}

}  // namespace quarantine
