// Writes archived backups for sample quarantine stores: one encrypted zip per item in the
// quarantine folder's "quarantine" subfolder, its members named after the files' original paths.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_password.h"
#include "sample_store/index/sample_items.h"

namespace sample_store {

struct ZipMember {
  std::string name;  // UTF-8, stored as given
  std::string bytes;
};

struct ZipOptions {
  std::string password = archive::kArchivePassword;  // empty: no encryption
  bool deflate = true;                               // false: stored
  std::uint32_t dosDate = 0x50210000;                // 2020-01-01 00:00:00
};

// Creates (or replaces) the zip at `zipPath` with `members`, each encrypted with traditional
// PKWARE encryption under `options.password`. True when every member was written and the archive
// closed cleanly.
bool WriteEncryptedZip(const std::string& zipPath, const std::vector<ZipMember>& members,
                       const ZipOptions& options = {});

// The archived backup of an item: `quarantineFolder`/quarantine/`itemIdText`.zip.
std::string ArchivedBackupPath(const std::string& quarantineFolder, const std::string& itemIdText);

// Writes the archived backup of one item, creating the "quarantine" subfolder when missing. Each
// file is (original Windows path, bytes); its member name is the path's member naming form.
// Returns the archive's path, or an empty text on failure.
std::string WriteArchivedBackup(const std::string& quarantineFolder, const std::string& itemIdText,
                                const std::vector<std::pair<std::string, std::string>>& files);

// Writes the archived backup of every item whose file rows say so (bupOrSql 1), at the rows'
// backupFilename (its folder is created when missing), with the files in itemIndex order, each
// under its memberName or else its original path's member naming form. False with `error` set at
// the first archive that cannot be written.
bool WriteArchivedBackups(const std::vector<SampleItem>& items, std::string* error = nullptr);

}  // namespace sample_store
