#include "quarantine/backup/restore_archived_file.h"

#include <span>
#include <string_view>

#include "archive/memory_stream.h"
#include "base/log.h"
#include "base/long_path_form.h"
#include "platform/confined_file.h"
#include "platform/file.h"
#include "quarantine/backup/archived_backup.h"
#include "quarantine/backup/file_row_column.h"

namespace quarantine {
namespace {

constexpr int kLogLevel = 2;

// The extraction into memory holds the whole member: a larger one is not restored that way. (The
// direct extraction of a member that large failed already, and the memory would go to the same
// disk.)
constexpr std::uint64_t kMaxMemoryRestoreSize = 32u << 20;

bool PathExists(const std::string& path) {
  platform::PathInfo info;
  return platform::GetPathInfo(base::LongPathForm(path, base::kMaxPathLimit), info) ==
         platform::kErrorSuccess;
}

// The fallback: the member is extracted into memory and written to a new destination file.
std::uint32_t RestoreThroughMemory(const FileRows& rows, std::size_t rowIndex,
                                   const std::string& destination, const std::string& memberName,
                                   const AttributeRule& attributes) {
  const std::string archivePath = FileColumnValue(rows, rowIndex, kFileBackupFilename).Text();
  std::uint64_t declared = 0;
  const bool fits =
      ZipMemberDeclaredSize(archivePath, memberName, declared) && declared <= kMaxMemoryRestoreSize;
  archive::ComRef<archive::IStream> stream;
  if (!fits || RestoreFileToStream(rows, rowIndex, stream.out()) != kRestoreOk) {
    base::LogMessage(kLogLevel, base::kLogQuarantine,
                     "QuarManager::RestoreFiles, RestoreFileToStream failed");
    return kRestoreFailed;
  }
  std::span<const std::uint8_t> bytes;
  if (archive::Failed(archive::GetMemoryStreamBytes(stream.get(), &bytes))) {
    base::LogMessage(kLogLevel, base::kLogQuarantine,
                     "QuarManager::RestoreFiles, GetHGlobalFromStream() failed");
    return kRestoreFailed;
  }
  archive::StreamStat stat;
  if (archive::Failed(stream->Stat(&stat, archive::kStatFlagNoName))) {
    base::LogMessage(kLogLevel, base::kLogQuarantine,
                     "QuarManager::RestoreFiles, IStream::Stats() failed");
    return kRestoreFailed;
  }

  const std::string created = base::LongPathForm(destination, base::kCreateDirectoryLimit);
  platform::File file;
  const platform::Win32Error error = platform::CreateConfinedFile(
      created, platform::FileAccess::kReadWrite, platform::FileDisposition::kCreateNew,
      platform::kShareRead | platform::kShareDelete,
      attributes.applies ? attributes.value : platform::kFileAttributeNormal, file);
  if (error != platform::kErrorSuccess) {
    base::LogMessage(kLogLevel, base::kLogQuarantine,
                     "QuarManager::RestoreFiles, CreateFile failed, GetLastError() : %d", error);
    return kRestoreFailed;
  }
  // The whole stream is written (an empty one too), never only its size's low 32 bits.
  const bool complete = stat.size == bytes.size() &&
                        file.WriteAll(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                       bytes.size())) == platform::kErrorSuccess;
  file.Close();
  if (!complete) {
    (void)platform::RemoveConfinedFile(created);
    return kRestoreFailed;
  }
  return kRestoreOk;
}

}  // namespace

std::uint32_t RestoreArchivedFile(const FileRows& rows, std::size_t rowIndex,
                                  const std::string& memberName, const std::string& destination,
                                  const AttributeRule& attributes, const RestoreSeams& seams) {
  if (PathExists(destination)) return kRestoreFailed;  // never written over
  const bool hasLinks = DestinationHasLinks(destination, seams.linkWalk);
  base::LogMessage(
      kLogLevel, base::kLogQuarantine,
      "QuarManager::RestoreFiles : Destination path checked for symbolic links. Path has links: %d",
      hasLinks ? 1 : 0);
  if (hasLinks) return kRestoreFailed;

  const std::string archivePath = FileColumnValue(rows, rowIndex, kFileBackupFilename).Text();
  const std::unique_ptr<ConfinedFileWriter> sink = seams.directSink(destination);
  // The file exists when the sink made it: asked by its path instead, a link put into the path
  // after the create would hide the file just written, and it would stay behind unreported.
  if (CopyFromZIPFile(archivePath, memberName, *sink) && sink->created()) {
    if (attributes.applies &&
        platform::SetConfinedFileAttributes(base::LongPathForm(destination, base::kMaxPathLimit),
                                            attributes.value) != platform::kErrorSuccess) {
      base::LogMessage(kLogLevel, base::kLogQuarantine,
                       "File attribute could not be set for restored file : %s: ", destination);
    }
    return kRestoreOk;
  }

  base::LogMessage(kLogLevel, base::kLogQuarantine, "Failed to CopyFromZIPFile");
  // What the failed extraction wrote goes first, so that the fallback can create the file new.
  // Only a file this sink made is removed: one that was already there is not the restore's.
  sink->Close();
  if (sink->created()) {
    (void)platform::RemoveConfinedFile(
        base::LongPathForm(destination, base::kCreateDirectoryLimit));
  }
  return RestoreThroughMemory(rows, rowIndex, destination, memberName, attributes);
}

}  // namespace quarantine
