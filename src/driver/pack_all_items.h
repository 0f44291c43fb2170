// The upload run's staging folder: restored, described, packed into folder + ".zip", removed.
#pragma once

#include <string>

#include "package/backup_handle.h"

namespace driver {

// Restores every item not sent before into `stagingFolder` with its metadata file, writes the
// submission report there and packs the folder into `stagingFolder` + ".zip"; the folder is
// removed in every case once it was looked at. `nothingToSubmit` is set when no item was new.
// True when the folder was packed, or when there was nothing to pack; false when the folder is
// empty or the handle closed (the folder is then left alone), or when the metadata, the report
// or the packing failed (nothing is packed after a failed report).
bool PackAllItems(package::BackupHandle& handle, const std::string& stagingFolder,
                  const std::string& email, const std::string& comment, bool& nothingToSubmit);

}  // namespace driver
