#include "quarantine/store/restore_item_files.h"

#include <new>
#include <string>

#include "base/store_lock.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/item_queries.h"

namespace quarantine {

int RestoreItemFiles(RestoredFileListener* writer, const QuarItem* item, QuarantineBackup* store,
                     std::string_view destination, std::uint32_t* restoredCount) {
  base::StoreLockGuard guard(base::StoreLock());
  if (store == nullptr || item == nullptr || restoredCount == nullptr) return kStoreBadArgument;
  *restoredCount = 0;
  if (destination.empty()) return kStoreBadArgument;
  try {
    // Registry rows count too: an item with only those still goes to the
    // restore, with no file row.
    if (CountItemEntries(store, item->id) == 0) return kStoreOk;
    QueryInfo files(kSelectFiles, SqlValue::FromText(FormatItemId(item->id)));
    if (!store->connection()->Execute(files)) return kStoreQueryFailed;
    return static_cast<int>(
        RestoreFiles(writer, files.rows, std::string(destination), *restoredCount));
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

}  // namespace quarantine
