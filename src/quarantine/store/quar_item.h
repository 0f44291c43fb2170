// The records in which the store hands out its items, and the text forms in
// which identifiers and times travel through the index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarantine/backup/sql_value.h"

namespace quarantine {

// Store operation statuses shared by the store's operations.
inline constexpr int kStoreOk = 0;
inline constexpr int kStoreBadArgument = 1;
inline constexpr int kStoreOutOfMemory = 5;
inline constexpr int kStoreNoConnection = 7;
// A query failed, or a registry row names no known root key.
inline constexpr int kStoreQueryFailed = 10;
// No version row for an item (listing); nothing deleted (delete).
inline constexpr int kStoreNotFound = 11;
inline constexpr int kStoreContentNotDeleted = 13;
inline constexpr int kStoreRolledBack = 20;

// A 128-bit GUID in the Windows layout.
struct QuarItemId {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const QuarItemId&, const QuarItemId&) = default;
};

// The index form: 36 lower-case hexadecimal characters with four hyphens.
std::string FormatItemId(const QuarItemId& id);
// Reads each part from its fixed position; upper-case digits are accepted. A
// text shorter than the full form is never read past its end: the parts it
// does not reach are 0.
QuarItemId ParseItemId(std::string_view text);

// The Windows SYSTEMTIME layout.
struct QuarTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t dayOfWeek = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;

  friend bool operator==(const QuarTime&, const QuarTime&) = default;
};

// "%04d-%02d-%02d %02d:%02d:%02d": read as far as the text matches; fields it
// does not supply stay 0. Day of week and milliseconds are always 0.
QuarTime ParseCreationTime(std::string_view text);
std::string FormatCreationTime(const QuarTime& time);

// Entry kinds.
enum QuarEntryKind : std::uint32_t {
  kEntryFile = 1,
  kEntryRegistryValue32 = 2,
  kEntryRegistryKey32 = 3,
  kEntryRegistryValue64 = 4,
  kEntryRegistryKey64 = 5,
  kEntryCustomStream = 7,
};

// The Windows predefined root key handle values.
inline constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kHkeyUsers = 0x80000003u;
inline constexpr std::uint32_t kHkeyCurrentConfig = 0x80000005u;

// Texts of at most this many UTF-16 code units are kept; longer ones read as
// none.
inline constexpr std::size_t kMaxColumnText = 259;

struct QuarFileInfo {
  std::uint64_t fileSize = 0;
  std::uint64_t createTime = 0;
  std::uint64_t modifyTime = 0;
  std::uint64_t accessTime = 0;
  std::optional<std::string> actorProcessName;
  std::uint32_t isCreated = 0;
  std::uint64_t fileAttribute = 0;
};

struct QuarItemEntry {
  std::uint32_t kind = 0;
  std::uint32_t rootKey = 0;  // registry entries only
  std::string name;
  std::unique_ptr<QuarFileInfo> fileInfo;  // files only
};

struct QuarVersionInfo {
  std::uint32_t itemId = 0;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint64_t creationDate = 0;  // the low 32 bits of the column
  std::string additional;
};

struct QuarItem {
  QuarItemId id;
  // Files first, then registry entries, then custom streams.
  std::vector<std::unique_ptr<QuarItemEntry>> entries;
  QuarTime creationTime;
  std::int32_t virusType = 0;
  std::int32_t detectType = 0;
  std::optional<std::string> detectionName;
  std::unique_ptr<QuarVersionInfo> version;
  std::vector<std::uint8_t> additionalInfo;
  std::optional<std::string> backupPath;

  std::uint32_t entryCount() const { return static_cast<std::uint32_t>(entries.size()); }
};

struct QuarItemList {
  std::vector<std::unique_ptr<QuarItem>> items;  // in listing order
  // False when the walk of the item table stopped part way (a damaged row, a failed read): the
  // items after that point are missing from `items`.
  bool complete = true;

  std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
};

// Gives an item back: frees additionalInfo, detectionName, every entry with
// its details, the version record, backupPath, then the item.
void FreeQuarItem(std::unique_ptr<QuarItem> item);

// Column n of a row as text when it has 1 to 259 UTF-16 code units; none for
// an empty, too long or missing column.
std::optional<std::string> CopyColumnText(const SqlRow& row, std::size_t column);

// A column's value by the accessors of SqlValue; 0 or empty for a missing
// column.
std::int32_t ColumnInt32(const SqlRow& row, std::size_t column);
std::int64_t ColumnInt64(const SqlRow& row, std::size_t column);
std::string ColumnText(const SqlRow& row, std::size_t column);

// The item fields that a BackupItems row holds (guid, creationTime,
// detectType, detectionName, reScannable, virusType, submitted,
// additionalInfo): identifier, creation time, detection data and the
// additional data.
std::unique_ptr<QuarItem> ItemFromRow(const SqlRow& row);

// A file entry from a BackupFiles row (guid, itemIndex, bupOrSql,
// originalPath, backupFilename, size, createTime, modifyTime, accessTime,
// actorProcessName, isCreated, FileAttribute).
std::unique_ptr<QuarItemEntry> FileEntryFromRow(const SqlRow& row);

// The version record from a BackupVersions row (guid, itemid, scanner, major,
// minor, creationdate, additional).
std::unique_ptr<QuarVersionInfo> VersionFromRow(const SqlRow& row);

}  // namespace quarantine
