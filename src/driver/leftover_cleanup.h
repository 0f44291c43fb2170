// Removing what killed runs left in their folder: the staging folders of upload runs in the upload
// folder and the item folders of per-item runs in theirs, the archives marked as not kept (see
// archive_mark.h) and those marks. Nothing else there is touched: not the sent-GUID cache, not an
// archive kept by an extract-only run or made whole by a per-item run, not a name that merely
// resembles a work folder's.
#pragma once

#include <string>
#include <string_view>

namespace driver {

// Whether `name` has the exact shape of a staging folder's name: "vlift_", twelve upper-case
// hexadecimal digits, "_", six digits, "_", six digits.
bool IsStagingFolderName(std::string_view name);

// Whether `name` has the exact shape of a per-item run's item folder: a GUID without braces,
// upper-case hexadecimal digits, hyphens after 8, 12, 16 and 20 of them.
bool IsItemFolderName(std::string_view name);

// Removes, in `folder`: every folder whose name `isWorkFolderName` accepts, with everything in it
// and never following a link (a link of that name is removed as a link); then every mark of such
// a name with its archive (the archive first, so that a removal cut short is taken up again next
// time). Each removal is logged, and so is each one that failed. The caller must hold the run
// lock of `folder` (run_lock.h): without it, this would remove what a live run is working on.
void RemoveLeftovers(const std::string& folder,
                     bool (*isWorkFolderName)(std::string_view) = IsStagingFolderName);

}  // namespace driver
