// Small helpers shared by the store's tests.
#pragma once

#include <memory>
#include <string>

#include "quarantine/store/csql_lite.h"
#include "quarantine/store/query_info.h"

namespace store_testing {

// Runs `sql` and returns its rows; fails the test when Execute is false.
inline std::vector<std::unique_ptr<quarantine::SqlRow>> Rows(quarantine::ISQLInterface& db,
                                                             const std::string& sql) {
  quarantine::QueryInfo query(sql);
  EXPECT_TRUE(db.Execute(query)) << sql << ": " << db.LastErrorMessage();
  return std::move(query.rows);
}

// The text of the single column of the single row that `sql` returns.
inline std::string Scalar(quarantine::ISQLInterface& db, const std::string& sql) {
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

#include <cstdio>
#include <filesystem>

#include "platform/locations.h"
#include "platform/text.h"
#include "support/host_tools.h"
#include "support/temp_dir.h"

namespace store_testing {

// What the sqlite3 shell prints for `sql` on the database at `path`.
inline std::string ShellQuery(const testing_support::TempDir& dir, const std::string& path,
                              const std::string& sql) {
  const std::string out = dir.Child("shell-output.txt");
  const bool ran = testing_support::RunHostCommand(
      "sqlite3 -batch " + testing_support::ShellQuote(path) + " " +
      testing_support::ShellQuote(sql) + " > " + testing_support::ShellQuote(out) + " 2>&1");
  std::string text = testing_support::ReadFileBytes(out);
  std::filesystem::remove(out);
  EXPECT_TRUE(ran) << "sqlite3 failed on " << path << ": " << text;
  return text;
}

// A folder path under `base` that is exactly `units` UTF-16 code units long
// (units must exceed the base's length by 2 or more), split into components
// that every file system takes.
inline std::string PathOfLength(const std::string& base, std::size_t units) {
  std::string path = base;
  while (platform::Utf16Length(path) < units) {
    const std::size_t left = units - platform::Utf16Length(path) - 1;
    // Leave at least 2 for the last component.
    std::size_t take = left > 200 ? 150 : left;
    path = platform::JoinHostPath(path, std::string(take, 'p'));
  }
  return path;
}

}  // namespace store_testing
