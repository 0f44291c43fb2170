// What an item's rows in each table of the index make of it, before they
// become the item's entries and version. The per-item operations and the
// listing both read rows into these parts, so that both turn rows into records
// the same way.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarantine/store/quar_item.h"
#include "quarantine/store/sql_interface.h"

namespace quarantine {

// The tables that hold an item's rows, each read by its per-item statement.
enum class ItemTable { kFiles, kRegistry, kCustomStreams, kVersions };
inline constexpr ItemTable kItemTables[] = {ItemTable::kFiles, ItemTable::kRegistry,
                                            ItemTable::kCustomStreams, ItemTable::kVersions};

// The table's statement for one item: "SELECT ... FROM <table> WHERE guid=?;".
std::string_view PerItemStatement(ItemTable table);

using EntryList = std::vector<std::unique_ptr<QuarItemEntry>>;

struct ItemParts {
  // BackupFiles: one file entry per row; the first row's backupFilename.
  bool filesFailed = false;
  bool hasFileRow = false;
  std::optional<std::string> firstBackupFilename;
  EntryList files;
  // BackupRegistry: a row whose keyRoot names no root key spoils them all.
  bool invalidRootKey = false;
  EntryList registry;
  // BackupCustomStream.
  EntryList streams;
  // BackupVersions: the first row only.
  bool versionFailed = false;
  std::size_t versionRows = 0;
  std::unique_ptr<QuarVersionInfo> version;

  // Takes the next row of the table's per-item statement, in the order the
  // statement returns them. Throws std::bad_alloc when memory runs out.
  void AddRow(ItemTable table, const SqlRow& row);

  // Rows that come in another order: room is made for `count` rows, then each
  // is placed at the position at which the per-item statement returns it.
  void ExpectRows(ItemTable table, std::size_t count);
  // Whether the row at `position` is used at all (of the versions, only the
  // first is).
  static bool UsesRow(ItemTable table, std::size_t position);
  void PlaceRow(ItemTable table, const SqlRow& row, std::size_t position);
  // Whether every expected row was placed.
  bool AllRowsPlaced(ItemTable table) const;
  // Forgets what the table gave, as before its statement ran.
  void ResetTable(ItemTable table);

  // The table's statement did not run to its end: for files and versions the
  // item's read fails; registry rows and custom streams are then read as none.
  void StatementFailed(ItemTable table);

 private:
  // The entries that the table's rows become; none for the versions.
  EntryList* EntriesOf(ItemTable table);
};

// Runs the table's per-item statement for `idText` and gives its rows to
// `parts`. False, after StatementFailed, when Execute is false. Throws
// std::bad_alloc, once the statement is done, when memory ran out.
bool ReadItemRows(ISQLInterface& connection, ItemTable table, std::string_view idText,
                  ItemParts& parts);

// A registry entry from a BackupRegistry row (guid, keyRoot, keyName,
// valueName, valueType, keyIs64Bit, wasAdded, registryValue); null when
// keyRoot names no root key.
std::unique_ptr<QuarItemEntry> RegistryEntryFromRow(const SqlRow& row);

// A custom stream entry from a row whose first column is the stream's name.
std::unique_ptr<QuarItemEntry> StreamEntryFromRow(const SqlRow& row);

// An entry with copies of everything it owns.
std::unique_ptr<QuarItemEntry> CopyEntry(const QuarItemEntry& entry);

// Appends `added` after `entries`.
void AppendEntries(EntryList& entries, EntryList&& added);

// The log line of an item whose registry rows name an unknown root key.
void LogInvalidRootKey(std::string_view idText);

}  // namespace quarantine
