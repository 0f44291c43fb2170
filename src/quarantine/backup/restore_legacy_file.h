// The restore of one file from its legacy backup (kind 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quarantine/backup/file_rows.h"
#include "quarantine/backup/legacy_backup.h"

namespace quarantine {

// Writes the stream of row `rowIndex`'s file to `destination`, replacing a file of that name and
// creating missing folders. The stream is "File_" + the row's position. Returns 0, or a status of
// the legacy backup (5, 13, 14, 19); 13 also for a file the detection added, which has nothing to
// restore and leaves the disk untouched: `*addedByDetection` (may be null) tells that case apart.
std::uint32_t RestoreLegacyFile(const FileRows& rows, std::size_t rowIndex,
                                const std::string& destination, bool* addedByDetection = nullptr);

// What the restore reaches the destination with: the destination is created (replacing a file
// of that name), its missing folders made, its read-only attribute changed and a partial file
// removed only through folders that no symbolic link redirects.
DestinationFiles ConfinedDestinationFiles();

}  // namespace quarantine
