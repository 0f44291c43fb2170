// The layout of the index database "Quarantine.db": the statements that create
// it, bring an older layout up to date, and read or delete an item's rows.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "quarantine/store/sql_interface.h"

namespace quarantine {

inline constexpr std::string_view kIndexFileName = "Quarantine.db";

// The creation list, run in this order.
inline constexpr std::string_view kSchemaCreation[] = {
    "CREATE TABLE BackupItems(guid, creationTime, detectType, detectionName, "
    "reScannable, virusType, submitted, additionalInfo);",
    "CREATE TABLE BackupVersions(guid, itemid, scanner, major, minor, "
    "creationdate, additional);",
    "CREATE TABLE BackupAttrs(guid, attribute, value);",
    "CREATE TABLE BackupFiles(guid, itemIndex, bupOrSql, originalPath, "
    "backupFilename, size, createTime, modifyTime, accessTime, "
    "actorProcessName, isCreated, FileAttribute);",
    "CREATE TABLE BackupCustomStream(guid STRING, data BINARY, name TEXT);",
    "CREATE TABLE BackupRegistry(guid, keyRoot, keyName, valueName, valueType, "
    "keyIs64Bit, wasAdded, registryValue);",
    "CREATE INDEX BackupFiles_idx on BackupFiles (guid, itemIndex );",
    "CREATE INDEX BackupRegistry_idx on BackupRegistry (guid);",
    "CREATE INDEX BackupVersions_idx on BackupVersions (guid,itemid,scanner);",
};

// Migrations of older layouts, M1 to M8.
inline constexpr std::string_view kMigrations[] = {
    "ALTER TABLE BackupFiles ADD COLUMN size;",
    "ALTER TABLE BackupFiles ADD COLUMN createTime;",
    "ALTER TABLE BackupFiles ADD COLUMN modifyTime;",
    "ALTER TABLE BackupFiles ADD COLUMN accessTime;",
    "ALTER TABLE BackupFiles ADD COLUMN actorProcessName;",
    "ALTER TABLE BackupFiles ADD COLUMN isCreated;",
    "ALTER TABLE BackupFiles ADD COLUMN FileAttribute DEFAULT 32;",
    "ALTER TABLE BackupItems ADD COLUMN additionalInfo;",
};

// Schema probes.
inline constexpr std::string_view kProbeBackupFiles =
    "SELECT sql FROM sqlite_master WHERE type='table' AND name='BackupFiles';";
inline constexpr std::string_view kProbeBackupItems =
    "SELECT sql FROM sqlite_master WHERE type='table' AND name='BackupItems';";

// Row statements; "?" is the item identifier's index text.
inline constexpr std::string_view kSelectItems =
    "SELECT guid, creationTime, detectType, detectionName, reScannable, "
    "virusType, submitted, additionalInfo FROM BackupItems;";
inline constexpr std::string_view kSelectFiles =
    "SELECT guid, itemIndex, bupOrSql, originalPath, backupFilename, size, "
    "createTime, modifyTime, accessTime, actorProcessName, isCreated, "
    "FileAttribute FROM BackupFiles WHERE guid=?;";
inline constexpr std::string_view kSelectRegistry =
    "SELECT guid, keyRoot, keyName, valueName, valueType, keyIs64Bit, "
    "wasAdded, registryValue FROM BackupRegistry WHERE guid=?;";
inline constexpr std::string_view kSelectCustomStreams =
    "SELECT name FROM BackupCustomStream WHERE guid=?;";
inline constexpr std::string_view kSelectVersions =
    "SELECT guid, itemid, scanner, major, minor, creationdate, additional FROM "
    "BackupVersions WHERE guid=?;";
inline constexpr std::string_view kCountFiles = "SELECT count(*) FROM BackupFiles WHERE guid=?;";
inline constexpr std::string_view kCountRegistry =
    "SELECT count(*) FROM BackupRegistry WHERE guid=?;";
inline constexpr std::string_view kDeleteFiles = "DELETE FROM BackupFiles WHERE guid=?;";
inline constexpr std::string_view kDeleteVersions = "DELETE FROM BackupVersions WHERE guid=?;";
inline constexpr std::string_view kDeleteRegistry = "DELETE FROM BackupRegistry WHERE guid=?;";
inline constexpr std::string_view kDeleteItems = "DELETE FROM BackupItems WHERE guid=?;";
inline constexpr std::string_view kDeleteCustomStreams =
    "DELETE FROM BackupCustomStream WHERE guid=?;";
inline constexpr std::string_view kBeginTransaction = "BEGIN TRANSACTION;";
inline constexpr std::string_view kCommitTransaction = "COMMIT TRANSACTION;";
inline constexpr std::string_view kRollbackTransaction = "ROLLBACK TRANSACTION;";

enum class QuarIndexState {
  Empty,
  NeedsFileColumns,
  NeedsAttribute,
  NeedsItemInfo,
  Current,
};

// Probes the tables' CREATE texts on an open connection.
QuarIndexState ComputeIndexState(ISQLInterface& connection);

// The statements that bring an index in `state` up to date: the creation list
// for Empty, the migrations for the older layouts, none for Current.
std::span<const std::string_view> StatementsForState(QuarIndexState state);

// `name` as an SQL identifier: in double quotes, each double quote doubled.
std::string QuotedSqlName(std::string_view name);

}  // namespace quarantine
