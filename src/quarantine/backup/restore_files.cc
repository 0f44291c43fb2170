/*
 * Restores each row's file into one destination folder, in row order. RestoreFiles seeds a
 * lower-cased set of taken names from the reserved names, then hands each row to RestoreRow and
 * counts its outcome in the optional tally. On success it also adds the row's bare name to the
 * set, tells the listener and increments restoredCount. RestoreRow checks the zip member name, the
 * backup kind, the file name and the taken set, in that order, before passing the row to the
 * archived or legacy restorer. RestoreFileToStream extracts an archived file into a memory stream
 * instead of onto disk.
 */
#include "quarantine/backup/restore_files.h"

#include <set>

#include "archive/file_writer.h"
#include "archive/memory_stream.h"
#include "archive/zip_entry_name.h"
#include "base/log.h"
#include "platform/case_fold.h"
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

// What became of one row.
struct RowResult {
  std::uint32_t status = kRestoreOk;
  bool refused = false;    // no later attempt can restore it
  bool logResult = false;  // false for the refusals that end a row without a message
};

// Every refusal reports 17 and is counted as refused, not failed.
RowResult Refused(bool logResult) { return {kRestoreFailed, true, logResult}; }

// Restores row `rowIndex` unless its name is among `takenNames` (lower-cased).
RowResult RestoreRow(const FileRows& rows, std::size_t rowIndex,
                     const std::string& destinationFolder, const std::set<std::string>& takenNames,
                     const RestoreSeams& seams, std::string& destination) {
  const std::string originalPath = FileColumnValue(rows, rowIndex, kFileOriginalPath).Text();
  const std::int32_t kind = BackupKindOf(rows, rowIndex);
  const AttributeRule attributes = AttributeRuleOf(FileColumnValue(rows, rowIndex, kFileAttribute));
  const std::string_view name = BareFileName(originalPath);
  // The destination is set before any check, so the failure message of a refused row can still
  // name it.
  destination = platform::JoinHostPath(destinationFolder, name);
  base::LogMessage(kTraceLevel, base::kLogQuarantine,
                   "QuarManager::RestoreFiles : Destination path %s", originalPath);
  base::LogMessage(kTraceLevel, base::kLogQuarantine,
                   "QuarManager::RestoreFiles : Destination after check for . in path %s",
                   destination);

  std::string memberName = originalPath;
  // This check applies to legacy rows as well, although only the archived restore uses memberName.
  if (!archive::MakeZipEntryName(memberName)) return Refused(false);
  // Neither refusal above is logged (logResult is false), so the row ends silently.
  if (kind != kBackupArchived && kind != kBackupLegacy) return Refused(false);

  if (!IsRestorableFileName(name)) return Refused(true);
  // Comparing lower-cased names means a row named "A.txt" after a restored "a.TXT" is refused,
  // whatever its kind.
  if (takenNames.count(platform::LowerCaseUtf8(name)) != 0) {
    base::LogMessage(kResultLevel, base::kLogQuarantine,
                     "QuarManager::RestoreFiles : the name %s is taken by another file", name);
    return Refused(true);
  }
  if (kind == kBackupArchived) {
    const std::uint32_t status =
        RestoreArchivedFile(rows, rowIndex, memberName, destination, attributes, seams);
    // An archived row is never marked refused, so any failure counts as failed, which a later
    // attempt might restore.
    return {status, false, true};
  }
  bool addedByDetection = false;
  const std::uint32_t status = RestoreLegacyFile(rows, rowIndex, destination, &addedByDetection);
  // A legacy row counts as refused only when the detection added its file; any other legacy error
  // counts as failed.
  return {status, addedByDetection, true};
}

void Count(RestoreTally* tally, const RowResult& row) {
  if (tally == nullptr) return;
  // Success is tested first, so a row with status 0 counts as restored whatever refused says.
  if (row.status == kRestoreOk) {
    ++tally->restored;
  } else if (row.refused) {
    ++tally->refused;
  } else {
    ++tally->failed;
  }
}

}  // namespace

std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount) {
  // Empty options mean no reserved names and no tally; the seams are the defaults.
  return RestoreFiles(listener, rows, destinationFolder, restoredCount, RestoreOptions());
}

std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount,
                           const RestoreSeams& seams) {
  return RestoreFiles(listener, rows, destinationFolder, restoredCount, RestoreOptions(), seams);
}

std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount,
                           const RestoreOptions& options, const RestoreSeams& seams) {
  base::LogMessage(kTraceLevel, base::kLogQuarantine, "QuarManager::RestoreFiles : ENTER");
  std::set<std::string> takenNames;
  for (const std::string& name : options.reservedNames) {
    takenNames.insert(platform::LowerCaseUtf8(name));
  }
  std::uint32_t status = kRestoreOk;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string destination;
    const RowResult row = RestoreRow(rows, i, destinationFolder, takenNames, seams, destination);
    // Each row overwrites the status, so the result is the last row's rather than the worst: a
    // failure followed by a success returns 0.
    status = row.status;
    Count(options.tally, row);
    if (status == kRestoreOk) {
      // Only a restored name is taken, so after a refused or failed row a later row of the same
      // name may still be restored.
      takenNames.insert(platform::LowerCaseUtf8(
          BareFileName(FileColumnValue(rows, i, kFileOriginalPath).Text())));
      if (listener != nullptr) listener->FileRestored(rows, i, destination);
      ++restoredCount;
      base::LogMessage(kResultLevel, base::kLogQuarantine,
                       "Sucessfully restored file to : %s: ", destination);
    } else if (row.logResult) {
      base::LogMessage(kResultLevel, base::kLogQuarantine,
                       "Failed to (retVal %d) restore file to : %s: ", status, destination);
    }
  }
  // This is set only after the loop, once every row has been counted.
  if (options.tally != nullptr) options.tally->finished = true;
  base::LogMessage(kTraceLevel, base::kLogQuarantine,
                   "QuarManager::RestoreFiles : EXIT, retval : %d", status);
  return status;
}

std::uint32_t RestoreFileToStream(const FileRows& rows, std::size_t rowIndex,
                                  archive::IStream** stream) {
  // Clearing *stream before any other check makes every later failure leave it null.
  if (stream == nullptr) return kRestoreFailed;
  *stream = nullptr;
  std::string memberName = FileColumnValue(rows, rowIndex, kFileOriginalPath).Text();
  if (!archive::MakeZipEntryName(memberName)) return kRestoreFailed;
  archive::ComRef<archive::IStream> memory;
  if (archive::Failed(archive::CreateMemoryStream(memory.out()))) return kRestoreFailed;
  // Only an archived row has a zip to copy from; a legacy row gives 17 here.
  if (BackupKindOf(rows, rowIndex) != kBackupArchived) return kRestoreFailed;

  archive::IStreamWriter writer(memory.get());
  const std::string archivePath = FileColumnValue(rows, rowIndex, kFileBackupFilename).Text();
  if (!CopyFromZIPFile(archivePath, memberName, writer)) return kRestoreFailed;
  *stream = memory.get();
  (*stream)->AddRef();  // the caller's reference; `memory` gives up its own
  return kRestoreOk;
}

}  // namespace quarantine
