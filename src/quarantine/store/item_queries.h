// Reading one item's rows from the index of an open store: its files, its
// registry entries, its custom streams, its version, and how many restorable
// entries it has. Every statement takes the identifier's index text as its one
// parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"

namespace quarantine {

// The item's BackupFiles rows as file entries, which become the item's
// entries; with at least one row, `backupPath` becomes the first row's
// backupFilename (none when that is empty or longer than 259 units). 0, 10
// when the query fails, 5 without memory (7 without a connection, 1 for a
// missing item or place).
int ReadItemFiles(QuarantineBackup* store, QuarItem* item, std::optional<std::string>* backupPath);

// Fills an empty `backupPath` with the item's archive path, then appends the
// item's BackupRegistry rows as registry entries. A row whose keyRoot names no
// root key is logged and gives 10 with no registry entry added; a query that
// fails adds nothing and gives 0. 5 without memory.
int PopulateRegistryEntriesForGUID(QuarantineBackup* store, QuarItem* item,
                                   std::optional<std::string>* backupPath);

// Appends the item's custom streams as entries; a query that fails adds
// nothing. 0, or 5 without memory.
int ReadItemCustomStreams(QuarantineBackup* store, QuarItem* item);

// The first BackupVersions row of the item whose index text is `idText`: 0
// with `*version` set; 7 without a connection, 1 for a missing text or place,
// 10 when the query fails, 11 without a row, 5 without memory; `*version` is
// none after every failure.
int ReadItemVersion(QuarantineBackup* store, std::string_view idText,
                    std::unique_ptr<QuarVersionInfo>* version);

// The item's BackupFiles rows plus its BackupRegistry rows, as the two count
// queries give them; a query that fails or yields no row counts 0.
std::uint32_t CountItemEntries(QuarantineBackup* store, const QuarItemId& id);

}  // namespace quarantine
