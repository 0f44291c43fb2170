// A run's hold on the quarantine store, with the set of items already
// submitted and the two flags that say how that set is used.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "quarantine/store/quarantine_backup.h"

namespace package {

struct BackupHandle {
  BackupHandle() = default;
  // Closes the store if it is still open.
  ~BackupHandle();
  BackupHandle(const BackupHandle&) = delete;
  BackupHandle& operator=(const BackupHandle&) = delete;

  bool IsOpen() const { return store != nullptr; }

  quarantine::QuarantineBackup* store = nullptr;  // null when closed
  std::string quarantineFolder;
  std::set<std::string> sentGuids;
  bool ignoreSentCache = false;
  bool writeCacheAfterMetadata = false;
  // Items of the last metadata pass with a file that failed to restore (not recorded as sent):
  // the run must not report success while they wait for another run.
  std::uint32_t incompleteItems = 0;
  // The last metadata pass listed only part of the store's items (its item table could not be
  // read to the end): the run must not report success either.
  bool listingIncomplete = false;
};

// Opens the store of handle.quarantineFolder and logs the outcome; false when
// the handle is already open or the store does not open with status 0.
bool OpenBackupHandle(BackupHandle& handle);

// Closes the store under the store lock; false when nothing was open.
bool CloseBackupHandle(BackupHandle& handle);

}  // namespace package
