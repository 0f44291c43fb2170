#include "driver/run_lock.h"

#include "base/log.h"
#include "base/long_path_form.h"
#include "platform/locations.h"

namespace driver {

bool TakeUploadRunLock(const std::string& uploadFolder, platform::FileLock& lock) {
  const std::string path = platform::JoinHostPath(uploadFolder, kRunLockFileName);
  const platform::Win32Error error =
      platform::TryLockFile(base::LongPathForm(path, base::kMaxPathLimit), lock);
  if (error == platform::kErrorSuccess) return true;
  if (error == platform::kErrorSharingViolation || error == platform::kErrorLockViolation) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Upload directory %s is in use by another run", uploadFolder);
    return false;
  }
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to lock upload directory %s , 0x%x",
                   path, error);
  return true;
}

}  // namespace driver
