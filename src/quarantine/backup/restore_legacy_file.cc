#include "quarantine/backup/restore_legacy_file.h"

#include "platform/confined_file.h"
#include "platform/reparse_point.h"
#include "platform/text.h"
#include "quarantine/backup/file_row_column.h"
#include "quarantine/backup/legacy_backup.h"

namespace quarantine {

DestinationFiles ConfinedDestinationFiles() {
  return {platform::MakeConfinedDirectory,
          [](const std::string& path, platform::File& file) {
            return platform::CreateConfinedFile(
                path, platform::FileAccess::kWrite, platform::FileDisposition::kCreateAlways,
                platform::kShareNone, platform::kFileAttributeNormal, file);
          },
          platform::SetConfinedReadOnly, platform::RemoveConfinedFile};
}

std::uint32_t RestoreLegacyFile(const FileRows& rows, std::size_t rowIndex,
                                const std::string& destination, bool* addedByDetection) {
  LegacyBackup backup;
  const std::string backupPath = FileColumnValue(rows, rowIndex, kFileBackupFilename).Text();
  if (const std::uint32_t opened = OpenLegacyBackup(backup, backupPath); opened != 0) {
    return opened;
  }
  const std::string stream = "File_" + std::to_string(rowIndex);
  bool wasAdded = false;
  backup.details->GetInteger(platform::Utf8ToUtf16(stream).c_str(), u"WasAdded", 1, &wasAdded);
  if (addedByDetection != nullptr) *addedByDetection = wasAdded;

  // A file the detection added was not there before: there is nothing to restore. Deleting the
  // destination, as putting the machine back would, could here only remove a file that an
  // earlier row restored, and a deleted file must not be counted and described as restored.
  const std::uint32_t status = wasAdded
                                   ? kLegacyBackupDeleteFailed
                                   : RestoreBackupStreamToFile(backup, stream, destination, false,
                                                               ConfinedDestinationFiles());
  ReleaseLegacyBackup(backup);
  return status;
}

}  // namespace quarantine
