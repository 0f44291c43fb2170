// The rows of an item's files as the index returns them: the BackupFiles columns in the order of
// the store's file query. The restore reads them and hands them on to whoever describes the files.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "quarantine/backup/sql_value.h"

namespace quarantine {

enum FileColumn : std::size_t {
  kFileGuid = 0,
  kFileItemIndex = 1,
  kFileBupOrSql = 2,
  kFileOriginalPath = 3,
  kFileBackupFilename = 4,
  kFileSize = 5,
  kFileCreateTime = 6,
  kFileModifyTime = 7,
  kFileAccessTime = 8,
  kFileActorProcessName = 9,
  kFileIsCreated = 10,
  kFileAttribute = 11,
};

// Where an item's file bytes are kept (the bupOrSql column).
enum BackupKind : std::int32_t {
  kBackupArchived = 1,  // an encrypted zip
  kBackupLegacy = 2,    // a legacy ".bup" compound file
};

using FileRows = std::vector<std::unique_ptr<SqlRow>>;

}  // namespace quarantine
