/*
 * Turns an item's rows from the files, registry, custom-stream and version tables into its
 * records. ItemParts keeps one entry list per table, sized to the number of rows expected. AddRow
 * grows a list by one slot and fills it, and ExpectRows and PlaceRow let a caller size the list
 * first and fill slots by position. AllRowsPlaced then reports any slot still null. ReadItemRows
 * streams an item's rows through AddRow, and when the statement fails it empties that table's
 * share and marks it failed. One registry row with an unknown root key empties the item's registry
 * entries and ignores the rest.
 */
#include "quarantine/store/item_parts.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "base/log.h"
#include "quarantine/store/index_schema.h"
#include "quarantine/store/registry_root.h"
#include "quarantine/store/row_stream.h"

namespace quarantine {

// Versions, and any value not listed, use the versions statement.
std::string_view PerItemStatement(ItemTable table) {
  switch (table) {
    case ItemTable::kFiles:
      return kSelectFiles;
    case ItemTable::kRegistry:
      return kSelectRegistry;
    case ItemTable::kCustomStreams:
      return kSelectCustomStreams;
    case ItemTable::kVersions:
      break;
  }
  return kSelectVersions;
}

std::unique_ptr<QuarItemEntry> RegistryEntryFromRow(const SqlRow& row) {
  std::uint32_t rootKey = 0;
  // An unknown root key name gives null, which PlaceRow turns into invalidRootKey.
  if (!RootKeyFromName(ColumnText(row, 1), &rootKey)) return nullptr;
  // Column 5 is keyIs64Bit; any nonzero value picks the 64-bit view.
  const bool view64 = ColumnInt32(row, 5) != 0;
  const std::string valueName = ColumnText(row, 3);
  auto entry = std::make_unique<QuarItemEntry>();
  // An empty value name makes the entry a key, and any other name makes it a value.
  if (valueName.empty()) {
    entry->kind = view64 ? kEntryRegistryKey64 : kEntryRegistryKey32;
  } else {
    entry->kind = view64 ? kEntryRegistryValue64 : kEntryRegistryValue32;
  }
  entry->rootKey = rootKey;
  // keyName and valueName are joined by a backslash, so a key "Software\Foo" with no value name
  // becomes "Software\Foo\".
  entry->name = ColumnText(row, 2) + "\\" + valueName;
  return entry;
}

std::unique_ptr<QuarItemEntry> StreamEntryFromRow(const SqlRow& row) {
  auto entry = std::make_unique<QuarItemEntry>();
  entry->kind = kEntryCustomStream;
  // The streams statement selects only the name, so column 0 is all there is.
  entry->name = ColumnText(row, 0);
  return entry;
}

std::unique_ptr<QuarItemEntry> CopyEntry(const QuarItemEntry& entry) {
  auto copy = std::make_unique<QuarItemEntry>();
  copy->kind = entry.kind;
  copy->rootKey = entry.rootKey;
  copy->name = entry.name;
  // The file details are copied too, so each copy owns its own.
  if (entry.fileInfo) copy->fileInfo = std::make_unique<QuarFileInfo>(*entry.fileInfo);
  return copy;
}

void AppendEntries(EntryList& entries, EntryList&& added) {
  // An empty target takes the added list's buffer whole.
  if (entries.empty()) {
    entries = std::move(added);
    return;
  }
  entries.reserve(entries.size() + added.size());
  std::move(added.begin(), added.end(), std::back_inserter(entries));
  // Drops the moved-from null pointers left in `added`.
  added.clear();
}

EntryList* ItemParts::EntriesOf(ItemTable table) {
  switch (table) {
    case ItemTable::kFiles:
      return &files;
    case ItemTable::kRegistry:
      return &registry;
    case ItemTable::kCustomStreams:
      return &streams;
    case ItemTable::kVersions:
      break;
  }
  // Versions have no entry list; their rows are counted in versionRows instead.
  return nullptr;
}

void ItemParts::AddRow(ItemTable table, const SqlRow& row) {
  // Once a root key was invalid, the item's remaining registry rows are ignored, so its list stays
  // empty.
  if (table == ItemTable::kRegistry && invalidRootKey) return;
  const EntryList* entries = EntriesOf(table);
  // The position is the count so far: the third files row goes to position 2, and the list grows
  // to 3.
  const std::size_t position = entries != nullptr ? entries->size() : versionRows;
  ExpectRows(table, position + 1);
  PlaceRow(table, row, position);
}

void ItemParts::ExpectRows(ItemTable table, std::size_t count) {
  if (table == ItemTable::kRegistry && invalidRootKey) return;
  if (EntryList* entries = EntriesOf(table)) {
    // Resizing can also shrink the list, which drops the entries past `count`.
    entries->resize(count);
  } else {
    versionRows = count;
  }
}

// Only the first version row is used; any other table uses every row.
bool ItemParts::UsesRow(ItemTable table, std::size_t position) {
  return table != ItemTable::kVersions || position == 0;
}

void ItemParts::PlaceRow(ItemTable table, const SqlRow& row, std::size_t position) {
  if (table == ItemTable::kVersions) {
    // Later version rows are counted but never parsed.
    if (position == 0) version = VersionFromRow(row);
    return;
  }
  if (table == ItemTable::kRegistry && invalidRootKey) return;
  EntryList& entries = *EntriesOf(table);
  if (position >= entries.size()) return;  // no room was made for it
  switch (table) {
    case ItemTable::kFiles:
      if (position == 0) {
        hasFileRow = true;
        // Column 4, backupFilename, of the first file row becomes the item's backupPath in the
        // listing.
        firstBackupFilename = CopyColumnText(row, 4);
      }
      entries[position] = FileEntryFromRow(row);
      break;
    case ItemTable::kRegistry:
      if (auto entry = RegistryEntryFromRow(row)) {
        entries[position] = std::move(entry);
      } else {
        invalidRootKey = true;  // none of the item's registry entries is kept
        entries.clear();
      }
      break;
    default:
      entries[position] = StreamEntryFromRow(row);
      break;
  }
}

bool ItemParts::AllRowsPlaced(ItemTable table) const {
  // Done when there was no version row, or the first one produced a version.
  if (table == ItemTable::kVersions) return versionRows == 0 || version != nullptr;
  const EntryList& entries = table == ItemTable::kFiles      ? files
                             : table == ItemTable::kRegistry ? registry
                                                             : streams;
  // A null slot is a row that was expected but never placed.
  return std::all_of(entries.begin(), entries.end(), [](const auto& entry) { return !!entry; });
}

void ItemParts::ResetTable(ItemTable table) {
  switch (table) {
    case ItemTable::kFiles:
      filesFailed = false;
      hasFileRow = false;
      firstBackupFilename.reset();
      files.clear();
      break;
    case ItemTable::kRegistry:
      invalidRootKey = false;
      registry.clear();
      break;
    case ItemTable::kCustomStreams:
      streams.clear();
      break;
    case ItemTable::kVersions:
      versionFailed = false;
      versionRows = 0;
      version.reset();
      break;
  }
}

void ItemParts::StatementFailed(ItemTable table) {
  // The reset comes first because ResetTable clears the very flags set below.
  ResetTable(table);
  if (table == ItemTable::kFiles) filesFailed = true;
  if (table == ItemTable::kVersions) versionFailed = true;
}

bool ReadItemRows(ISQLInterface& connection, ItemTable table, std::string_view idText,
                  ItemParts& parts) {
  RowStream query(PerItemStatement(table), SqlValue::FromText(idText),
                  [&parts, table](SqlRow& row) { parts.AddRow(table, row); });
  const bool ran = connection.Execute(query);
  // An allocation failure inside the row callback surfaces here as an exception, before any
  // failure is recorded.
  if (query.outOfMemory()) throw std::bad_alloc();
  if (!ran) parts.StatementFailed(table);
  return ran;
}

void LogInvalidRootKey(std::string_view idText) {
  // Logged at level 2, keeping the text of the per-item registry read.
  base::LogMessage(2, base::kLogQuarantine,
                   "PopulateRegistryEntriesForGUID : Invalid HKEY in %ls.\n", idText);
}

}  // namespace quarantine
