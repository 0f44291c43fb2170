#include "quarantine/store/damaged_indexes.h"

#include <cstdint>

#include "quarantine/store/index_schema.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/quarantine_backup.h"
#include "quarantine/store/query_info.h"

namespace quarantine {
namespace {

enum class Check { kWhole, kDamaged, kNotNow };

// SQLite's check of the table and its indexes. A check that does not run (the
// name is no table) finds nothing: there is no index of it to mislead a
// statement. One stopped by a lock or a failed read says nothing of the file.
Check CheckTable(ISQLInterface& connection, std::string_view table) {
  QueryInfo check("PRAGMA integrity_check(" + QuotedSqlName(table) + ");");
  if (!connection.Execute(check)) {
    if (const std::int64_t notPrepared = connection.LastError()) {
      return IsTransientSqlError(notPrepared) ? Check::kNotNow : Check::kWhole;
    }
    return IsTransientSqlError(connection.LastRunError()) ? Check::kNotNow : Check::kDamaged;
  }
  const bool whole = check.rows.size() == 1 && ColumnText(*check.rows[0], 0) == "ok";
  return whole ? Check::kWhole : Check::kDamaged;
}

}  // namespace

bool ShieldDamagedIndexes(ISQLInterface& connection, std::vector<std::string>* damaged,
                          std::vector<std::string>* unchecked) {
  for (const std::string_view table : kItemTableNames) {
    const Check found = CheckTable(connection, table);
    if (found == Check::kNotNow) unchecked->emplace_back(table);
    if (found != Check::kDamaged) continue;
    damaged->emplace_back(table);
    // The rowid column keeps the table's row order readable through the view.
    const std::string name = QuotedSqlName(table);
    if (!connection.Execute("CREATE TEMP VIEW " + name + " AS SELECT rowid AS rowid, * FROM main." +
                            name + " NOT INDEXED;")) {
      return false;
    }
  }
  return true;
}

}  // namespace quarantine
