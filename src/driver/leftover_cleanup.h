// Removing what killed upload runs left in the upload folder: their staging folders, the archives
// they marked as not kept (see archive_mark.h) and those marks. Nothing else there is touched:
// not the sent-GUID cache, not an archive kept by an extract-only run, not a name that merely
// resembles a staging folder's.
#pragma once

#include <string>
#include <string_view>

namespace driver {

// Whether `name` has the exact shape of a staging folder's name: "vlift_", twelve upper-case
// hexadecimal digits, "_", six digits, "_", six digits.
bool IsStagingFolderName(std::string_view name);

// Removes, in `uploadFolder`: every folder with a staging folder's name, with everything in it
// and never following a link (a link of that name is removed as a link); then every mark with
// its archive (the archive first, so that a removal cut short is taken up again next time).
// Each removal is logged, and so is each one that failed. The caller must hold the upload run
// lock (run_lock.h): without it, this would remove what a live run is working on.
void RemoveLeftovers(const std::string& uploadFolder);

}  // namespace driver
