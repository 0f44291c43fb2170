// The item listing: every BackupItems row of the index, in the order the
// table returns them, as a record with its files, registry entries, custom
// streams and version.
#pragma once

#include <memory>

#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"

namespace quarantine {

// Lists the store's items; the caller holds the store lock around it and
// around the freeing of the items. 0 with `*list` set; otherwise `*list` is
// none and the status is that of the first item (in listing order) whose read
// fails: 10 for a failed file or version query or an unknown registry root
// key (logged), 11 for an item without a version row; 7 without a connection,
// 1 without a place for the list, 5 without memory. A walk of the item table
// that stops part way (a damaged row, a failed read) is logged and lists the
// items before that point, with `complete` false; 10 when it stops before the
// first item.
//
// Each item gets exactly the records that its per-item statements would give,
// but each table is read once for all items, so that the listing's cost grows
// with the number of rows and not with its square.
int ListQuarItems(QuarantineBackup* store, std::unique_ptr<QuarItemList>* list);

}  // namespace quarantine
