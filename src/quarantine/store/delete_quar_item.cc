/*
 * Deletes one item from the index and then its content file. The item's file rows are read before
 * anything is changed, and its rows in five tables are deleted inside one transaction, which is
 * rolled back when any step fails. Only after a successful commit is the content file, chosen from
 * the earlier file rows, removed from disk.
 */
#include "quarantine/store/delete_quar_item.h"

#include <new>
#include <optional>
#include <string>

#include "base/long_path_form.h"
#include "platform/file.h"
#include "quarantine/backup/file_rows.h"
#include "quarantine/store/archive_path.h"
#include "quarantine/store/index_schema.h"

namespace quarantine {
namespace {

// The file that holds the content of an item whose file rows are `rows`: the
// archive when there is no row or the first row says "archived", the legacy
// backup file that the first row names, or none.
std::optional<std::string> ContentFile(const FileRows& rows, std::string_view folder,
                                       std::string_view idText) {
  // An item with no file row keeps its content in the archive.
  if (rows.empty()) return MakeArchivePath(folder, idText);
  const SqlRow& first = *rows.front();
  // A missing or non-integer bupOrSql column names no content file, so nothing is removed.
  if (first.size() <= kFileBupOrSql || first[kFileBupOrSql].kind() != SqlValue::Kind::Integer) {
    return std::nullopt;
  }
  switch (first[kFileBupOrSql].Int32()) {
    case kBackupArchived:
      return MakeArchivePath(folder, idText);
    case kBackupLegacy:
      return ColumnText(first, kFileBackupFilename);
    default:
      return std::nullopt;
  }
}

}  // namespace

int DeleteQuarItem(QuarantineBackup* store, const QuarItemId* id) {
  ISQLInterface* connection = store != nullptr ? store->connection() : nullptr;
  if (connection == nullptr) return kStoreNoConnection;
  if (id == nullptr) return kStoreBadArgument;
  try {
    const std::string idText = FormatItemId(*id);
    const SqlValue parameter = SqlValue::FromText(idText);
    // Read before the transaction because the deletes remove these rows, and ContentFile needs
    // them after the commit.
    QueryInfo files(kSelectFiles, parameter);
    if (!connection->Execute(files)) return kStoreQueryFailed;

    // A failed BEGIN still sends a rollback and reports 20.
    if (!connection->Execute(std::string(kBeginTransaction))) {
      connection->Execute(std::string(kRollbackTransaction));
      return kStoreRolledBack;
    }
    std::int64_t changed = 0;
    for (const std::string_view sql :
         {kDeleteFiles, kDeleteVersions, kDeleteRegistry, kDeleteItems, kDeleteCustomStreams}) {
      QueryInfo remove(sql, parameter);
      if (!connection->Execute(remove)) {
        connection->Execute(std::string(kRollbackTransaction));
        return kStoreRolledBack;
      }
      // Summed over all five deletes, so an item with rows only in BackupItems still counts 1 and
      // returns 0.
      changed += connection->Changes();
    }
    // When COMMIT fails, no file is touched, and the status still comes from the change count.
    if (connection->Execute(std::string(kCommitTransaction))) {
      // With no rows at all, files.rows is empty and the archive path is still tried; a failed
      // removal returns 13 before the 11 for not found.
      if (const auto path = ContentFile(files.rows, store->folder(), idText)) {
        if (platform::RemoveFile(base::LongPathForm(*path, base::kMaxPathLimit)) !=
            platform::kErrorSuccess) {
          return kStoreContentNotDeleted;
        }
      }
    }
    return changed == 0 ? kStoreNotFound : kStoreOk;
  } catch (const std::bad_alloc&) {
    return kStoreOutOfMemory;
  }
}

}  // namespace quarantine
