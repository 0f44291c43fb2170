/*
 * Restores one item's files and lists their restore names, each under the store lock. Both query
 * the item's file rows on the store's open connection, with the item identifier bound as text, and
 * RestoreFiles does the writing. Memory that runs out inside either function is caught and
 * returned as status 5.
 */
#include "quarantine/store/restore_item_files.h"

#include <new>
#include <string>

#include "base/store_lock.h"
#include "platform/case_fold.h"
#include "quarantine/backup/file_row_column.h"
#include "quarantine/backup/restore_destination.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/item_queries.h"

namespace quarantine {

int RestoreItemFiles(RestoredFileListener* writer, const QuarItem* item, QuarantineBackup* store,
                     std::string_view destination, std::uint32_t* restoredCount) {
  return RestoreItemFiles(writer, item, store, destination, restoredCount, RestoreOptions());
}

int RestoreItemFiles(RestoredFileListener* writer, const QuarItem* item, QuarantineBackup* store,
                     std::string_view destination, std::uint32_t* restoredCount,
                     const RestoreOptions& options) {
  base::StoreLockGuard guard(base::StoreLock());
  // The count is checked before it is zeroed, so these bad arguments leave it as it was. An empty
  // destination is caught only after the zeroing.
  if (store == nullptr || item == nullptr || restoredCount == nullptr) return kStoreBadArgument;
  *restoredCount = 0;
  if (destination.empty()) return kStoreBadArgument;
  try {
    // Registry rows count too: an item with only those still goes to the
    // restore, with no file row.
    if (CountItemEntries(store, item->id) == 0) return kStoreOk;
    QueryInfo files(kSelectFiles, SqlValue::FromText(FormatItemId(item->id)));
    if (!store->connection()->Execute(files)) return kStoreQueryFailed;
    // The result of RestoreFiles is passed on, as an int, as this function's status.
    return static_cast<int>(
        RestoreFiles(writer, files.rows, std::string(destination), *restoredCount, options));
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

int ReadItemRestoreNames(const QuarItem* item, QuarantineBackup* store,
                         std::vector<std::string>& names) {
  base::StoreLockGuard guard(base::StoreLock());
  // The list is cleared before the arguments are checked, so every return leaves only this call's
  // names.
  names.clear();
  if (store == nullptr || item == nullptr) return kStoreBadArgument;
  try {
    QueryInfo files(kSelectFiles, SqlValue::FromText(FormatItemId(item->id)));
    if (!store->connection()->Execute(files)) return kStoreQueryFailed;
    for (std::size_t i = 0; i < files.rows.size(); ++i) {
      const std::string originalPath = FileColumnValue(files.rows, i, kFileOriginalPath).Text();
      // Rows whose bare file name cannot be restored are skipped, so `names` may hold fewer
      // entries than there are rows.
      const std::string_view name = BareFileName(originalPath);
      if (IsRestorableFileName(name)) names.push_back(platform::LowerCaseUtf8(name));
    }
    return kStoreOk;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

}  // namespace quarantine
