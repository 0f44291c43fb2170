// Reading a table's rows for every item in one pass, in the order in which the
// table's per-item statement returns each item's rows.
//
// A per-item statement "SELECT <columns> FROM <table> WHERE guid=?;" returns
// an item's rows in the order of the access the query planner picks for it: a
// scan of the table gives them in rowid order, a search of an index by guid in
// the order of the index's remaining columns, then rowid. Reading the whole
// table ordered by the same terms gives every item's rows in that order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarantine/store/sql_interface.h"

namespace quarantine {

// The ORDER BY terms that give the rows of `perItemSql` in the order it
// returns them on this connection: "rowid" when the planner scans the table,
// the columns of the index it searches by guid (with their collations and
// directions) then "rowid". None when the plan is anything else, or could
// change with the identifier bound. The plan holds for as long as the schema
// stays as it is: callers hold a read transaction around it and the reads it
// orders.
std::optional<std::string> PerItemRowOrder(ISQLInterface& connection, std::string_view perItemSql);

// The table that `perItemSql` reads; empty when it is not of that form.
std::string_view PerItemTable(std::string_view perItemSql);

// The statement that reads the whole table of `perItemSql` in `order`: its
// columns, then `extraColumn` as one more column.
std::string WholeTableStatement(std::string_view perItemSql, std::string_view extraColumn,
                                std::string_view order);

}  // namespace quarantine
