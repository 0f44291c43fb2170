/*
 * Sets the statement object's default behaviour: the text is held as UTF-16, every row handed over
 * is kept, and no column details are asked for.
 */
#include "quarantine/store/query_info.h"

#include <utility>

#include "platform/text.h"

namespace quarantine {

QueryInfo::QueryInfo(std::u16string text) : sql(std::move(text)) {}

QueryInfo::QueryInfo(std::string_view utf8Sql) : sql(platform::Utf8ToUtf16(utf8Sql)) {}

QueryInfo::QueryInfo(std::string_view utf8Sql, const SqlValue& firstParameter)
    : sql(platform::Utf8ToUtf16(utf8Sql)), parameters{firstParameter} {}

QueryInfo::~QueryInfo() = default;

bool QueryInfo::AddRow(std::unique_ptr<SqlRow> row) {
  rows.push_back(std::move(row));
  return true;
}

// Null makes Execute build a new row for each result; RowStream overrides this to reuse the row it
// just consumed.
std::unique_ptr<SqlRow> QueryInfo::SpareRow() { return nullptr; }

bool QueryInfo::WantsColumnInfo() const { return false; }

bool QueryInfo::ColumnInfo(const std::string&, int, const std::string&) { return true; }

}  // namespace quarantine
