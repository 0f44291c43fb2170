#include "quarantine/store/index_schema.h"

#include <string>

#include "quarantine/store/query_info.h"

namespace quarantine {
namespace {

// The CREATE text of a table, or false when the probe yields no row.
bool TableText(ISQLInterface& connection, std::string_view probe, std::string& text) {
  QueryInfo query(probe);
  connection.Execute(query);  // a failed probe simply yields no row
  if (query.rows.empty() || !query.rows.front()) return false;
  const SqlRow& row = *query.rows.front();
  text = row.empty() ? std::string() : row.front().Text();
  return true;
}

}  // namespace

QuarIndexState ComputeIndexState(ISQLInterface& connection) {
  std::string files;
  if (!TableText(connection, kProbeBackupFiles, files)) {
    return QuarIndexState::Empty;
  }
  // Plain, case-sensitive substring tests on the stored CREATE text.
  if (files.find("FileAttribute") != std::string::npos) {
    std::string items;
    if (!TableText(connection, kProbeBackupItems, items)) {
      return QuarIndexState::Empty;
    }
    return items.find("additionalInfo") != std::string::npos ? QuarIndexState::Current
                                                             : QuarIndexState::NeedsItemInfo;
  }
  return files.find("actorProcessName") != std::string::npos ? QuarIndexState::NeedsAttribute
                                                             : QuarIndexState::NeedsFileColumns;
}

std::span<const std::string_view> StatementsForState(QuarIndexState state) {
  const std::span<const std::string_view> migrations(kMigrations);
  switch (state) {
    case QuarIndexState::Empty:
      return kSchemaCreation;
    case QuarIndexState::NeedsFileColumns:
      return migrations;  // M1 to M8
    case QuarIndexState::NeedsAttribute:
      return migrations.subspan(6);  // M7, M8
    case QuarIndexState::NeedsItemInfo:
      return migrations.subspan(7);  // M8
    case QuarIndexState::Current:
      break;
  }
  return {};
}

std::string QuotedSqlName(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace quarantine
