#include "quarantine/store/damaged_indexes.h"

#include "quarantine/store/index_schema.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/query_info.h"

namespace quarantine {
namespace {

// Whether SQLite's check of the table and its indexes found anything wrong. A
// check that does not run (the name is no table) finds nothing: there is no
// index of it to mislead a statement.
bool FoundDamaged(ISQLInterface& connection, std::string_view table) {
  QueryInfo check("PRAGMA integrity_check(" + QuotedSqlName(table) + ");");
  if (!connection.Execute(check)) return connection.LastError() == 0;
  return !(check.rows.size() == 1 && ColumnText(*check.rows[0], 0) == "ok");
}

}  // namespace

bool ShieldDamagedIndexes(ISQLInterface& connection, std::vector<std::string>* damaged) {
  for (const std::string_view table : kItemTableNames) {
    if (!FoundDamaged(connection, table)) continue;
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
