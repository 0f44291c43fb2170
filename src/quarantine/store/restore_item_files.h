// Restoring one listed item's files from the store into a destination folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarantine/backup/restore_files.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"

namespace quarantine {

// Under the store lock: hands the item's file rows, in the order its file
// statement returns them, to RestoreFiles with `writer` (passed on unchanged,
// may be null). 1 without a store, item, count or destination; 0 with nothing
// restored for an item without file or registry rows (RestoreFiles is not
// called); 10 when the file rows cannot be read; 5 without memory; otherwise
// the status of RestoreFiles. `*restoredCount` is set to 0 first and counts the
// restored files.
int RestoreItemFiles(RestoredFileListener* writer, const QuarItem* item, QuarantineBackup* store,
                     std::string_view destination, std::uint32_t* restoredCount);
// The same with the restore's options (reserved names, the tally of how the rows ended).
int RestoreItemFiles(RestoredFileListener* writer, const QuarItem* item, QuarantineBackup* store,
                     std::string_view destination, std::uint32_t* restoredCount,
                     const RestoreOptions& options);

// The names (lower-cased, as the restore compares them) under which the item's files would be
// restored: the file name of each file row whose name can be restored at all. 0, or the status
// of a failed read (1, 5, 10).
int ReadItemRestoreNames(const QuarItem* item, QuarantineBackup* store,
                         std::vector<std::string>& names);

}  // namespace quarantine
