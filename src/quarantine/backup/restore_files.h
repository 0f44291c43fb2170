// Restoring an item's files into a destination folder: each file's bytes come from its archived
// backup (a zip) or its legacy backup (a compound file) and land under the file's bare name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/stream.h"
#include "quarantine/backup/file_rows.h"

namespace quarantine {

// Statuses of the restore besides those of the legacy backup (5, 13, 14, 19).
inline constexpr std::uint32_t kRestoreOk = 0;
inline constexpr std::uint32_t kRestoreFailed = 17;

// Told about every file the restore wrote, right after it was written; the metadata writer
// implements it to describe the file.
class RestoredFileListener {
 public:
  virtual void FileRestored(const FileRows& rows, std::size_t rowIndex,
                            const std::string& restoredPath) = 0;

 protected:
  ~RestoredFileListener() = default;
};

// Restores every row's file into `destinationFolder`, in row order. `listener` (may be null) hears
// of each restored file and `restoredCount` is incremented once per restored file (never reset
// here). Returns the status of the last row handled, 0 when there are no rows.
std::uint32_t RestoreFiles(RestoredFileListener* listener, const FileRows& rows,
                           const std::string& destinationFolder, std::uint32_t& restoredCount);

// Extracts the archived file of row `rowIndex` into a new memory stream: 0 with `*stream` set
// (one reference, the caller's), or 17.
std::uint32_t RestoreFileToStream(const FileRows& rows, std::size_t rowIndex,
                                  archive::IStream** stream);

}  // namespace quarantine
