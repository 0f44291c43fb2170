// One restored file's entry in its item's "FileList" in the metadata file: the name it had before
// quarantine, its three file times, its MD5 and SHA-256 digests and the process that created it.
#pragma once

#include <cstddef>
#include <string>

#include "package/metadata_writer.h"
#include "quarantine/backup/file_rows.h"

namespace package {

// Writes the entry of row `rowIndex` of an item's file rows, whose file was restored at
// `restoredPath`, into the FileList that `out` has open (after a comma when the list already
// holds an entry). Digests that cannot be computed (the file cannot be opened or read, or is
// empty) are written as "N/A"; a missing or NULL column counts as empty text or time 0.
void WriteFileListEntry(MetadataWriter& out, const quarantine::FileRows& rows, std::size_t rowIndex,
                        const std::string& restoredPath);

}  // namespace package
