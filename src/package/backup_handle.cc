#include "package/backup_handle.h"

#include "base/log.h"
#include "base/store_lock.h"

namespace package {

BackupHandle::~BackupHandle() { CloseBackupHandle(*this); }

bool OpenBackupHandle(BackupHandle& handle) {
  if (handle.IsOpen()) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Quarantine backup handle is already open");
    return false;
  }
  const int status = quarantine::OpenQuarantineBackup(&handle.store, handle.quarantineFolder);
  if (status == quarantine::kOpenOk) {
    base::LogMessage(base::kLogLevelMain, base::kLogMain,
                     "Successfully opened quarantine backup %s", handle.quarantineFolder);
    return true;
  }
  // A failure after the store object was made leaves it null; one before
  // leaves it as it was, which is null here.
  base::LogMessage(base::kLogLevelMain, base::kLogMain, "Failed to open quarantine backup %s 0x%x",
                   handle.quarantineFolder, status);
  return false;
}

bool CloseBackupHandle(BackupHandle& handle) {
  if (!handle.IsOpen()) return false;
  base::StoreLockGuard guard(base::StoreLock());
  quarantine::CloseQuarantineBackup(handle.store);
  handle.store = nullptr;
  return true;
}

}  // namespace package
