#include "quarantine/store/row_order.h"

#include <vector>

#include "quarantine/store/index_schema.h"
#include "quarantine/store/quar_item.h"
#include "quarantine/store/query_info.h"

namespace quarantine {
namespace {

constexpr std::string_view kFrom = " FROM ";
constexpr std::string_view kWhereGuid = " WHERE guid=?;";

// The statement's plan: one line per step of it.
std::vector<std::string> QueryPlan(ISQLInterface& connection, std::string_view sql) {
  // Any identifier will do: the plan does not depend on the value bound.
  QueryInfo query("EXPLAIN QUERY PLAN " + std::string(sql),
                  SqlValue::FromText(FormatItemId(QuarItemId{})));
  std::vector<std::string> lines;
  if (!connection.Execute(query)) return lines;
  for (const auto& row : query.rows) lines.push_back(ColumnText(*row, 3));
  return lines;
}

// "guid, <next columns>, rowid" for an index whose first column is guid; none
// for an index on expressions or on anything else first.
std::optional<std::string> IndexOrder(ISQLInterface& connection, std::string_view index) {
  QueryInfo query(
      "SELECT cid, name, \"desc\", coll, key FROM pragma_index_xinfo(?) ORDER BY seqno;",
      SqlValue::FromText(index));
  if (!connection.Execute(query)) return std::nullopt;
  std::string order;
  bool first = true;
  for (const auto& row : query.rows) {
    if (ColumnInt64(*row, 4) == 0) continue;  // the rowid that ends every entry
    const std::string name = ColumnText(*row, 1);
    if (ColumnInt64(*row, 0) < 0 || name.empty()) return std::nullopt;  // an expression
    if (first && name != "guid") return std::nullopt;
    first = false;
    order += QuotedSqlName(name) + " COLLATE " + QuotedSqlName(ColumnText(*row, 3));
    order += ColumnInt64(*row, 2) != 0 ? " DESC, " : ", ";
  }
  if (first) return std::nullopt;
  return order + "rowid";
}

// With STAT4 the planner may weigh the bound identifier and pick another
// access for another item.
bool PlanMayDependOnBoundValues(ISQLInterface& connection) {
  QueryInfo query("SELECT sqlite_compileoption_used('ENABLE_STAT4');");
  return !connection.Execute(query) || query.rows.empty() || ColumnInt64(*query.rows[0], 0) != 0;
}

}  // namespace

std::string_view PerItemTable(std::string_view perItemSql) {
  const std::size_t from = perItemSql.find(kFrom);
  if (from == std::string_view::npos || !perItemSql.ends_with(kWhereGuid)) return {};
  const std::size_t start = from + kFrom.size();
  return perItemSql.substr(start, perItemSql.size() - kWhereGuid.size() - start);
}

std::optional<std::string> PerItemRowOrder(ISQLInterface& connection, std::string_view perItemSql) {
  const std::string_view table = PerItemTable(perItemSql);
  if (table.empty() || PlanMayDependOnBoundValues(connection)) return std::nullopt;
  // A plan is made from the schema that the connection last read, which
  // another connection may have changed since; a read brings it up to date.
  QueryInfo schema("SELECT count(*) FROM sqlite_master;");
  if (!connection.Execute(schema)) return std::nullopt;
  const std::vector<std::string> plan = QueryPlan(connection, perItemSql);
  if (plan.size() != 1) return std::nullopt;
  const std::string& step = plan.front();
  // A view that reads the table of the same name without its indexes (a
  // damaged file) scans that table.
  if (step == "SCAN " + std::string(table) || step == "SCAN main." + std::string(table)) {
    return std::string("rowid");
  }

  const std::string search = "SEARCH " + std::string(table) + " USING INDEX ";
  constexpr std::string_view kByGuid = " (guid=?)";
  if (!step.starts_with(search) || !step.ends_with(kByGuid)) return std::nullopt;
  const std::string index =
      step.substr(search.size(), step.size() - search.size() - kByGuid.size());
  return IndexOrder(connection, index);
}

std::string WholeTableStatement(std::string_view perItemSql, std::string_view extraColumn,
                                std::string_view order) {
  const std::size_t from = perItemSql.find(kFrom);
  std::string sql(perItemSql.substr(0, from));
  sql += ", ";
  sql += extraColumn;
  sql += perItemSql.substr(from, perItemSql.size() - kWhereGuid.size() - from);
  sql += " ORDER BY ";
  sql += order;
  sql += ";";
  return sql;
}

}  // namespace quarantine
