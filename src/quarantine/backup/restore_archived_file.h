// The restore of one file from its archived backup (kind 1), with the in-memory fallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quarantine/backup/restore_destination.h"
#include "quarantine/backup/restore_files.h"

namespace quarantine {

// Extracts member `memberName` of row `rowIndex`'s zip to `destination` (which must not exist
// and must not be reached through a symbolic link), then gives it the attributes. When the
// direct extraction fails, the file it left is removed and the member is extracted into memory
// and written from there. Returns 0 or 17.
std::uint32_t RestoreArchivedFile(const FileRows& rows, std::size_t rowIndex,
                                  const std::string& memberName, const std::string& destination,
                                  const AttributeRule& attributes, const RestoreSeams& seams);

}  // namespace quarantine
