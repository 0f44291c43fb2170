#include "quarantine/store/quarantine_backup.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/long_path_form.h"
#include "base/store_lock.h"
#include "platform/directory_tree.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "platform/path_case.h"
#include "platform/real_path.h"
#include "platform/text.h"
#include "quarantine/store/csql_lite.h"
#include "quarantine/store/damaged_indexes.h"

namespace quarantine {
namespace {

std::string& StoreFolderText() {
  static std::string folder;
  return folder;
}

}  // namespace

QuarantineBackup::~QuarantineBackup() {
  if (connection_) connection_->Close(false);
}

std::string StoreFolder() {
  base::StoreLockGuard guard(base::StoreLock());
  return StoreFolderText();
}

bool EnsureDirectory(const std::string& path) {
  std::string full;
  if (platform::FullPathName(base::LongPathForm(path, base::kCreateDirectoryLimit), full) !=
      platform::kErrorSuccess) {
    return false;
  }
  const std::string folder = base::WithoutLongPathPrefix(full);
  if (folder.empty()) return false;
  platform::PathInfo info;
  if (platform::GetPathInfo(folder, info) == platform::kErrorSuccess && info.isDirectory) {
    return true;
  }
  const platform::Win32Error result = platform::CreateDirectoryTree(folder);
  return result == platform::kErrorSuccess || result == platform::kErrorFileExists ||
         result == platform::kErrorAlreadyExists;
}

std::string IndexDatabasePath(std::string_view folder) {
  return platform::JoinHostPath(folder, kIndexFileName);
}

bool OpenIndexDatabase(std::string_view folder, std::unique_ptr<ISQLInterface>* connection) {
  if (folder.empty() || connection == nullptr) return false;
  if (platform::Utf16Length(folder) >= kMaxIndexFolder) return false;
  auto database = std::unique_ptr<Csql_lite>(new (std::nothrow) Csql_lite());
  if (!database) return false;
  // The folder is named by its real path: the index itself is never reached through a link, but
  // a folder may lie below one (a distribution's own link above /var/lib, say).
  std::string realFolder;
  if (platform::RealPath(std::string(folder), realFolder) != platform::kErrorSuccess) {
    realFolder = folder;
  }
  if (!database->Open(IndexDatabasePath(realFolder))) return false;
  *connection = std::move(database);
  return true;
}

bool DeleteIndexDatabase(std::string_view folder) {
  if (folder.empty() || platform::Utf16Length(folder) >= kMaxIndexFolder) {
    return false;
  }
  const std::string path = base::LongPathForm(IndexDatabasePath(folder), base::kMaxPathLimit);
  return platform::RemoveFile(path) == platform::kErrorSuccess;
}

QuarIndexState GetIndexState(std::string_view folder, std::unique_ptr<ISQLInterface>* keep) {
  std::unique_ptr<ISQLInterface> connection;
  if (!OpenIndexDatabase(folder, &connection)) return QuarIndexState::Empty;
  const QuarIndexState state = ComputeIndexState(*connection);
  if (keep != nullptr && state != QuarIndexState::Empty) {
    *keep = std::move(connection);
  } else {
    connection->Close(false);
  }
  return state;
}

bool IsTransientSqlError(std::int64_t code) {
  switch (code & 0xff) {  // the primary code of an extended one
    case 3:               // SQLITE_PERM
    case 5:               // SQLITE_BUSY
    case 6:               // SQLITE_LOCKED
    case 7:               // SQLITE_NOMEM
    case 8:               // SQLITE_READONLY
    case 9:               // SQLITE_INTERRUPT
    case 10:              // SQLITE_IOERR
    case 13:              // SQLITE_FULL
    case 14:              // SQLITE_CANTOPEN
    case 15:              // SQLITE_PROTOCOL
    case 23:              // SQLITE_AUTH
      return true;
    default:
      return false;
  }
}

int RunIndexStatements(std::string_view folder, std::span<const std::string_view> statements,
                       std::int64_t* lastError) {
  std::unique_ptr<ISQLInterface> connection;
  if (!OpenIndexDatabase(folder, &connection)) return kOpenIndexUnusable;
  int status = kOpenOk;
  for (const std::string_view statement : statements) {
    connection->Execute(std::string(statement));
    if (connection->LastError() != 0) {
      if (lastError != nullptr) *lastError = connection->LastError();
      status = kOpenStatementFailed;
      break;
    }
  }
  connection->Close(false);
  return status;
}

int CreateIndexTables(std::string_view folder, bool* failedForNow) {
  if (failedForNow != nullptr) *failedForNow = false;
  std::unique_ptr<ISQLInterface> connection;
  if (!OpenIndexDatabase(folder, &connection)) return kOpenIndexUnusable;
  // A statement that did not run to its end inside the transaction (a lock,
  // a full disk) leaves the tables unmade as surely as one that did not
  // prepare; it says nothing about the file itself.
  auto run = [&connection, failedForNow](std::string_view statement) {
    if (connection->Execute(std::string(statement))) return true;
    if (failedForNow != nullptr) {
      *failedForNow = connection->LastError() == 0 || IsTransientSqlError(connection->LastError());
    }
    return false;
  };
  int status = kOpenOk;
  if (!run(kBeginTransaction)) {
    status = kOpenStatementFailed;
  } else {
    for (const std::string_view statement : kSchemaCreation) {
      if (!run(statement)) {
        status = kOpenStatementFailed;
        break;
      }
    }
    if (status == kOpenOk && !run(kCommitTransaction)) status = kOpenStatementFailed;
    if (status != kOpenOk) connection->Execute(std::string(kRollbackTransaction));
  }
  connection->Close(false);
  return status;
}

int OpenQuarantineBackup(QuarantineBackup** handle, std::string_view folder) {
  base::StoreLockGuard guard(base::StoreLock());
  if (folder.empty() || handle == nullptr) return kOpenBadArgument;

  std::string& storeFolder = StoreFolderText();
  if (!platform::SamePathText(folder, storeFolder)) {
    if (platform::Utf16Length(folder) >= kMaxStoreFolder) {
      storeFolder.clear();
      return kOpenBadArgument;
    }
    storeFolder.assign(folder);
  }
  // Work on a copy: the store folder is process-wide state.
  const std::string storePath = storeFolder;

  if (!EnsureDirectory(storePath)) return kOpenNoFolder;

  const QuarIndexState state = GetIndexState(storePath, nullptr);
  if (state == QuarIndexState::Empty) {
    bool failedForNow = false;
    const int status = CreateIndexTables(storePath, &failedForNow);
    if (status != kOpenOk) {
      // A file that is locked, busy or unreadable right now may well be the
      // host product's live index: it is never deleted for that. Nor is one
      // that could not be opened at all (no descriptor left, no right to
      // read it): nothing showed that it is not an index.
      if (status == kOpenIndexUnusable || failedForNow) return status;
      // The first probe may have met a lock that is gone now; an index whose
      // tables stand by now is the host product's and is not deleted. The
      // failed creation left none of its own tables behind to mislead this.
      if (GetIndexState(storePath, nullptr) != QuarIndexState::Empty) return status;
      // Not an index, or one whose tables cannot be made: start afresh.
      if (!DeleteIndexDatabase(storePath)) return status;
      if (GetIndexState(storePath, nullptr) != QuarIndexState::Empty) {
        return status;
      }
      const int again = CreateIndexTables(storePath, nullptr);
      if (again != kOpenOk) return again;
    }
    return kOpenNewEmptyIndex;
  }
  if (state != QuarIndexState::Current) {
    const int status = RunIndexStatements(storePath, StatementsForState(state));
    if (status != kOpenOk) return status;
  }

  auto store =
      std::unique_ptr<QuarantineBackup>(new (std::nothrow) QuarantineBackup(std::string(folder)));
  if (!store) {
    *handle = nullptr;
    return kOpenOutOfMemory;
  }
  if (platform::Utf16Length(folder) + 1 + kIndexFileName.size() + 1 > kMaxStoreFolder) {
    *handle = nullptr;
    return kOpenBadArgument;
  }
  if (GetIndexState(folder, &store->connection_) != QuarIndexState::Current) {
    *handle = nullptr;
    return kOpenIndexUnusable;
  }
  std::vector<std::string> damaged;
  std::vector<std::string> unchecked;
  const bool shielded = ShieldDamagedIndexes(*store->connection_, &damaged, &unchecked);
  for (const std::string& table : unchecked) {
    base::LogMessage(base::kLogLevelMain, base::kLogQuarantine,
                     "The table %s of the index could not be checked now: it is read as it is",
                     table);
  }
  for (const std::string& table : damaged) {
    base::LogMessage(base::kLogLevelMain, base::kLogQuarantine,
                     "The table %s of the index is damaged: its rows are read without its "
                     "indexes and none of them is deleted",
                     table);
  }
  if (!shielded) {
    *handle = nullptr;
    return kOpenIndexUnusable;
  }
  *handle = store.release();
  return kOpenOk;
}

void CloseQuarantineBackup(QuarantineBackup* handle) {
  if (handle == nullptr) return;
  base::StoreLockGuard guard(base::StoreLock());
  // The item delete for the all-zero identifier is deliberately not run: this
  // program never modifies the host product's items or backups.
  std::unique_ptr<QuarantineBackup> store(handle);
  if (store->connection_) {
    store->connection_->Close(false);
    store->connection_.reset();
  }
}

}  // namespace quarantine
