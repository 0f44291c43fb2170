// Writes legacy backup files ("*.bup") for sample quarantine stores: an OLE
// compound file with the item's description in "Details" and each file's bytes
// in "File_0", "File_1", ..., every byte scrambled as the host product does.
#pragma once

#include <string>
#include <vector>

#include "sample_store/index/sample_items.h"

namespace sample_store {

struct LegacyBackupFile {
  std::string bytes;
  bool wasAdded = false;  // the detection added this file: restoring it deletes it
};

// What goes into a legacy backup, unscrambled.
struct LegacyBackupContents {
  std::string details;             // UTF-8 settings text
  std::vector<std::string> files;  // the "File_%d" streams in order
};

// The description of an item with these files: [Details] NumberOfFiles and a
// [File_<i>] section with WasAdded for each file.
std::string LegacyDetailsText(const std::vector<LegacyBackupFile>& files);

LegacyBackupContents MakeLegacyBackupContents(const std::vector<LegacyBackupFile>& files);

// Creates (or replaces) the compound file at `bupPath`. False with `error` set
// when it cannot be written.
bool WriteLegacyBackupFile(const std::string& bupPath, const LegacyBackupContents& contents,
                           std::string* error = nullptr);

// Writes the legacy backup of every item whose file rows say so (bupOrSql 2),
// at the rows' backupFilename, with the files in itemIndex order and their
// WasAdded flags.
bool WriteLegacyBackups(const std::vector<SampleItem>& items, std::string* error = nullptr);

}  // namespace sample_store
