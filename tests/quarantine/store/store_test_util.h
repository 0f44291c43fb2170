// Small helpers shared by the store's tests.
#pragma once

#include <memory>
#include <string>

#include "quarantine/store/csql_lite.h"
#include "quarantine/store/query_info.h"

namespace store_testing {

// Runs `sql` and returns its rows; fails the test when Execute is false.
inline std::vector<std::unique_ptr<quarantine::SqlRow>> Rows(
    quarantine::ISQLInterface& db, const std::string& sql) {
  quarantine::QueryInfo query(sql);
  EXPECT_TRUE(db.Execute(query)) << sql << ": " << db.LastErrorMessage();
  return std::move(query.rows);
}

// The text of the single column of the single row that `sql` returns.
inline std::string Scalar(quarantine::ISQLInterface& db,
                          const std::string& sql) {
  auto rows = Rows(db, sql);
  if (rows.size() != 1 || rows[0]->size() != 1) {
    ADD_FAILURE() << sql << " gave " << rows.size() << " rows";
    return {};
  }
  const quarantine::SqlValue& value = (*rows[0])[0];
  if (value.kind() == quarantine::SqlValue::Kind::Integer) {
    return std::to_string(value.Int64());
  }
  return value.Text();
}

}  // namespace store_testing
