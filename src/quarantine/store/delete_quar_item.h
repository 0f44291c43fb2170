// Removing one item from the index, with the file that holds its content.
// Nothing in the program calls it: this program never modifies the host
// product's items or backups.
#pragma once

#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"

namespace quarantine {

// Deletes the item's rows from every table in one transaction, then the file
// that holds its content: its archive when its first file row says so (or it
// has none), its legacy backup file when that row names one. 0; 7 without a
// connection, 1 without an identifier, 10 when its file rows cannot be read,
// 20 when the transaction was rolled back, 13 when the content file could not
// be deleted, 11 when no row was deleted, 5 without memory for the file's
// path.
int DeleteQuarItem(QuarantineBackup* store, const QuarItemId* id);

}  // namespace quarantine
