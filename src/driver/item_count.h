// How many items the open store holds.
#pragma once

#include "package/backup_handle.h"

namespace driver {

// Lists the store's items under the store lock, gives them back to the store and returns the
// listing's status (0 on success) with the number in `count`; `complete` is false when the
// listing stopped part way.
int CountQuarantinedItems(const package::BackupHandle& handle, int& count, bool& complete);

}  // namespace driver
