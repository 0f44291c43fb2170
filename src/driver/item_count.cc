/*
 * Counts a store's items by listing them under the store lock and handing each listed item back to
 * the store.
 */
#include "driver/item_count.h"

#include <memory>
#include <utility>

#include "base/store_lock.h"
#include "quarantine/store/item_listing.h"
#include "quarantine/store/quar_item.h"

namespace driver {

int CountQuarantinedItems(const package::BackupHandle& handle, int& count, bool& complete) {
  count = 0;
  complete = true;
  if (!handle.IsOpen()) return quarantine::kStoreBadArgument;
  base::StoreLockGuard guard(base::StoreLock());
  std::unique_ptr<quarantine::QuarItemList> list;
  const int status = quarantine::ListQuarItems(handle.store, &list);
  // A failed or empty listing returns with `count` 0 and `complete` true, as set above.
  if (status != quarantine::kStoreOk || list == nullptr) return status;
  count = list->count();
  complete = list->complete;
  for (auto& item : list->items) quarantine::FreeQuarItem(std::move(item));
  return status;
}

}  // namespace driver
