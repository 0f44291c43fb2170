// The restore of one file from its legacy backup (kind 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quarantine/backup/file_rows.h"

namespace quarantine {

// Writes the stream of row `rowIndex`'s file to `destination`, replacing a file of that name and
// creating missing folders. The stream is "File_" + the row's position. Returns 0, or a status of
// the legacy backup (5, 13, 14, 19); 13 also for a file the detection added, which has nothing to
// restore and leaves the disk untouched: `*addedByDetection` (may be null) tells that case apart.
std::uint32_t RestoreLegacyFile(const FileRows& rows, std::size_t rowIndex,
                                const std::string& destination, bool* addedByDetection = nullptr);

}  // namespace quarantine
