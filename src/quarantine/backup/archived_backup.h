// Reading one file out of an archived backup: a zip in the quarantine folder's "quarantine"
// subfolder whose members are the item's files, encrypted with the archive password.
#pragma once

#include <cstdint>
#include <string>

#include "archive/file_writer.h"

namespace quarantine {

// Finds the member `memberName` (UTF-8, matched as ZipMemberNamesEqual says) in the zip at
// `archivePath`, decrypts it and hands it to `sink` in pieces of at most 32768 bytes. True only
// when the whole member reached the sink and its CRC-32 matched; whatever the sink took before a
// failure stays with it.
bool CopyFromZIPFile(const std::string& archivePath, const std::string& memberName,
                     archive::FileWriter& sink);

// The size the zip's directory declares for member `memberName`; false when the archive cannot be
// read or holds no such member.
bool ZipMemberDeclaredSize(const std::string& archivePath, const std::string& memberName,
                           std::uint64_t& size);

}  // namespace quarantine
