// A statement text, the values bound to its parameters, and the rows it
// returned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarantine/backup/sql_value.h"

namespace quarantine {

class QueryInfo {
 public:
  // `sql` may hold several statements separated by ";"; all of them get the
  // same parameters.
  explicit QueryInfo(std::u16string sql);
  explicit QueryInfo(std::string_view utf8Sql);
  QueryInfo(std::string_view utf8Sql, const SqlValue& firstParameter);
  virtual ~QueryInfo();

  QueryInfo(const QueryInfo&) = delete;
  QueryInfo& operator=(const QueryInfo&) = delete;

  // Takes ownership of `row` and appends it; returns true.
  virtual bool AddRow(std::unique_ptr<SqlRow> row);
  // A row to fill instead of a new one (its values are cleared first); none
  // by default. A query that consumes its rows one by one gives each back.
  virtual std::unique_ptr<SqlRow> SpareRow();
  // When true, Execute reports each result column through ColumnInfo.
  virtual bool WantsColumnInfo() const;
  virtual bool ColumnInfo(const std::string& name, int index, const std::string& declaredType);

  std::u16string sql;
  std::vector<SqlValue> parameters;
  std::vector<std::unique_ptr<SqlRow>> rows;
};

}  // namespace quarantine
