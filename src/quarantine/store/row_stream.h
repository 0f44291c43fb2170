// A statement whose rows are handed on one by one as Execute reads them, so
// that a whole table can be read without holding all of its rows at once.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "quarantine/store/query_info.h"

namespace quarantine {

class RowStream : public QueryInfo {
 public:
  using Consumer = std::function<void(SqlRow& row)>;

  RowStream(std::string_view sql, Consumer consume)
      : QueryInfo(sql), consume_(std::move(consume)) {}
  RowStream(std::string_view sql, const SqlValue& firstParameter, Consumer consume)
      : QueryInfo(sql, firstParameter), consume_(std::move(consume)) {}

  // The row is given to the consumer and dropped; `rows` stays empty. Memory
  // that runs out in the consumer must not throw through SQLite's stepping:
  // the rows after it are ignored and the caller asks outOfMemory().
  bool AddRow(std::unique_ptr<SqlRow> row) override {
    if (outOfMemory_) return true;
    try {
      consume_(*row);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
    }
    spare_ = std::move(row);
    return true;
  }

  // The row just consumed, to be filled again: a table's rows are read
  // without a new row each.
  std::unique_ptr<SqlRow> SpareRow() override { return std::move(spare_); }

  bool outOfMemory() const { return outOfMemory_; }

 private:
  Consumer consume_;
  std::unique_ptr<SqlRow> spare_;
  bool outOfMemory_ = false;
};

}  // namespace quarantine
