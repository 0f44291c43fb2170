#include "quarantine/backup/restore_files.h"

#include "archive/file_writer.h"
#include "archive/memory_stream.h"
#include "archive/zip_entry_name.h"
#include "base/log.h"
#include "platform/locations.h"
#include "quarantine/backup/archived_backup.h"
#include "quarantine/backup/file_row_column.h"
#include "quarantine/backup/restore_archived_file.h"
#include "quarantine/backup/restore_destination.h"
#include "quarantine/backup/restore_legacy_file.h"

namespace quarantine {
namespace {

constexpr int kTraceLevel = 4;
constexpr int kResultLevel = 3;

// Restores row `rowIndex`. `logResult` is false for the refusals that end a row without a
// message: a path that has no member name and a kind that is neither backup.
std::uint32_t RestoreRow(const FileRows& rows, std::size_t rowIndex,
                         const std::string& destinationFolder, const RestoreSeams& seams,
                         std::string& destination, bool& logResult) {
  const std::string originalPath = FileColumnValue(rows, rowIndex, kFileOriginalPath).Text();
  const std::int32_t kind = BackupKindOf(rows, rowIndex);
  const AttributeRule attributes = AttributeRuleOf(FileColumnValue(rows, rowIndex, kFileAttribute));
  const std::string_view name = BareFileName(originalPath);
  destination = platform::JoinHostPath(destinationFolder, name);
  base::LogMessage(kTraceLevel, base::kLogQuarantine,
                   "QuarManager::RestoreFiles : Destination path %s", originalPath);
  base::LogMessage(kTraceLevel, base::kLogQuarantine,
                   "QuarManager::RestoreFiles : Destination after check for . in path %s",
                   destination);

  logResult = false;
  std::string memberName = originalPath;
  if (!archive::MakeZipEntryName(memberName)) return kRestoreFailed;
  if (kind != kBackupArchived && kind != kBackupLegacy) return kRestoreFailed;

  logResult = true;
  if (!IsRestorableFileName(name)) return kRestoreFailed;
  if (kind == kBackupArchived) {
    return RestoreArchivedFile(rows, rowIndex, memberName, destination, attributes, seams);
  }
  return RestoreLegacyFile(rows, rowIndex, destination);
}

}  // namespace

std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount) {
  return RestoreFiles(listener, rows, destinationFolder, restoredCount, RestoreSeams());
}

std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount,
                           const RestoreSeams& seams) {
  base::LogMessage(kTraceLevel, base::kLogQuarantine, "QuarManager::RestoreFiles : ENTER");
  std::uint32_t status = kRestoreOk;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string destination;
    bool logResult = false;
    status = RestoreRow(rows, i, destinationFolder, seams, destination, logResult);
    if (status == kRestoreOk) {
      if (listener != nullptr) listener->FileRestored(rows, i, destination);
      ++restoredCount;
      base::LogMessage(kResultLevel, base::kLogQuarantine,
                       "Sucessfully restored file to : %s: ", destination);
    } else if (logResult) {
      base::LogMessage(kResultLevel, base::kLogQuarantine,
                       "Failed to (retVal %d) restore file to : %s: ", status, destination);
    }
  }
  base::LogMessage(kTraceLevel, base::kLogQuarantine,
                   "QuarManager::RestoreFiles : EXIT, retval : %d", status);
  return status;
}

std::uint32_t RestoreFileToStream(const FileRows& rows, std::size_t rowIndex,
                                  archive::IStream** stream) {
  if (stream == nullptr) return kRestoreFailed;
  *stream = nullptr;
  std::string memberName = FileColumnValue(rows, rowIndex, kFileOriginalPath).Text();
  if (!archive::MakeZipEntryName(memberName)) return kRestoreFailed;
  archive::ComRef<archive::IStream> memory;
  if (archive::Failed(archive::CreateMemoryStream(memory.out()))) return kRestoreFailed;
  if (BackupKindOf(rows, rowIndex) != kBackupArchived) return kRestoreFailed;

  archive::IStreamWriter writer(memory.get());
  const std::string archivePath = FileColumnValue(rows, rowIndex, kFileBackupFilename).Text();
  if (!CopyFromZIPFile(archivePath, memberName, writer)) return kRestoreFailed;
  *stream = memory.get();
  (*stream)->AddRef();  // the caller's reference; `memory` gives up its own
  return kRestoreOk;
}

}  // namespace quarantine
