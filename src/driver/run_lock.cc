/*
 * Takes a folder's run lock file without waiting, telling a lock held by another run apart from a
 * lock file that cannot be made at all.
 */
#include "driver/run_lock.h"

#include "base/log.h"
#include "base/long_path_form.h"
#include "platform/locations.h"

namespace driver {

bool TakeRunLock(const std::string& folder, platform::FileLock& lock) {
  const std::string path = platform::JoinHostPath(folder, kRunLockFileName);
  const platform::Win32Error error =
      platform::TryLockFile(base::LongPathForm(path, base::kMaxPathLimit), lock);
  if (error == platform::kErrorSuccess) return true;
  // Only these two errors mean another run holds the file; any other error is logged and the run
  // goes on without the lock.
  if (error == platform::kErrorSharingViolation || error == platform::kErrorLockViolation) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain, "Directory %s is in use by another run",
                     folder);
    return false;
  }
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to lock directory %s , 0x%x", path,
                   error);
  return true;
}

}  // namespace driver
