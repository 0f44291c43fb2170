// Opening the quarantine store: the folder is made to exist, its index
// "Quarantine.db" is found, an older layout is brought up to date in place, and
// one connection stays open until the store is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "quarantine/store/index_schema.h"
#include "quarantine/store/sql_interface.h"

namespace quarantine {

// Statuses of OpenQuarantineBackup.
inline constexpr int kOpenOk = 0;
inline constexpr int kOpenBadArgument = 1;
inline constexpr int kOpenIndexUnusable = 2;
inline constexpr int kOpenStatementFailed = 3;
inline constexpr int kOpenNewEmptyIndex = 4;
inline constexpr int kOpenOutOfMemory = 5;
inline constexpr int kOpenNoFolder = 24;

// Folders of this many UTF-16 code units or more leave no room for the index
// path within 259.
inline constexpr std::size_t kMaxIndexFolder = 246;
// Folders that do not fit the store folder.
inline constexpr std::size_t kMaxStoreFolder = 260;

// The object behind a store handle.
class QuarantineBackup {
 public:
  explicit QuarantineBackup(std::string folder) : folder_(std::move(folder)) {}
  ~QuarantineBackup();
  QuarantineBackup(const QuarantineBackup&) = delete;
  QuarantineBackup& operator=(const QuarantineBackup&) = delete;

  // The open index; null only while the object is being built or torn down.
  ISQLInterface* connection() const { return connection_.get(); }
  const std::string& folder() const { return folder_; }

 private:
  friend int OpenQuarantineBackup(QuarantineBackup** handle, std::string_view folder);
  friend void CloseQuarantineBackup(QuarantineBackup* handle);

  std::unique_ptr<ISQLInterface> connection_;
  std::string folder_;
};

// Opens the store of `folder` under the store lock. On 0 `*handle` is the new
// store object; a failure after the object was made sets it to null; earlier
// failures leave it untouched. A table whose indexes SQLite finds damaged is
// read without them on this connection (logged); 2 when that cannot be set up.
int OpenQuarantineBackup(QuarantineBackup** handle, std::string_view folder);

// Closes the connection and frees the object. Callers hold the store lock
// around it and forget the handle afterwards. The store's rows and backups are
// not touched.
void CloseQuarantineBackup(QuarantineBackup* handle);

// The folder of the most recent open (empty before the first, and after a
// folder too long to keep). Read it under the store lock.
std::string StoreFolder();

// Makes `path` absolute and creates it with every missing parent unless it is
// already a folder.
bool EnsureDirectory(const std::string& path);

// The index's path: folder, host separator, "Quarantine.db".
std::string IndexDatabasePath(std::string_view folder);

// Opens (creating when missing) the folder's index read-write. False with
// nothing created for an empty or too long folder or a failed open.
bool OpenIndexDatabase(std::string_view folder, std::unique_ptr<ISQLInterface>* connection);

// Deletes the folder's index file.
bool DeleteIndexDatabase(std::string_view folder);

// Opens the index and probes its layout. When `keep` is given the connection
// is left there (null when the state is Empty). A failed open reads as Empty.
QuarIndexState GetIndexState(std::string_view folder, std::unique_ptr<ISQLInterface>* keep);

// Runs the statements on a connection of its own, stopping at the first one
// after which LastError is not 0. Returns 0, 2 (no connection) or 3; with 3,
// `lastError` (when given) receives that statement's SQLite code.
int RunIndexStatements(std::string_view folder, std::span<const std::string_view> statements,
                       std::int64_t* lastError = nullptr);

// Runs the creation list on a connection of its own as one transaction that is
// rolled back when a statement fails, so that a failed list leaves none of its
// tables behind. Returns 0, 2 (no connection) or 3. With 3, `failedForNow`
// (when given) tells whether the failure speaks of the moment (a lock, a busy
// or full file, a statement that could not run to its end) rather than of the
// file's content.
int CreateIndexTables(std::string_view folder, bool* failedForNow);

// Whether an SQLite result code speaks of the moment (a lock, a busy or
// read-only file, an I/O or memory failure) rather than of the file's content.
bool IsTransientSqlError(std::int64_t code);

}  // namespace quarantine
