// ISQLInterface over SQLite 3.
#pragma once

#include <cstdint>
#include <string>

#include "quarantine/store/sql_interface.h"

// Only declared here, so the header needs no SQLite include; the class holds nothing but a pointer
// to it.
struct sqlite3;

namespace quarantine {

class Csql_lite : public ISQLInterface {
 public:
  Csql_lite() = default;
  ~Csql_lite() override;
  // Not copyable, so one object alone holds the connection pointer.
  Csql_lite(const Csql_lite&) = delete;
  Csql_lite& operator=(const Csql_lite&) = delete;

  void Close(bool shutdownLibrary) override;
  bool Open(const std::string& path) override;
  bool Open(const std::string& path, bool readOnly) override;
  bool Execute(QueryInfo& query) override;
  bool Execute(const std::string& sql) override;
  std::int64_t Changes() override;
  std::int64_t LastInsertRowId() override;
  const char* LastErrorMessage() override;
  std::int64_t LastError() override;
  std::int64_t LastRunError() override;

  bool IsOpen() const { return connection_ != nullptr; }

 private:
  // Null while no database is open, which is what IsOpen tests.
  sqlite3* connection_ = nullptr;
  std::string lastErrorMessage_;
  // ShieldDamagedIndexes reads a nonzero LastError as a statement that was not prepared, and
  // otherwise LastRunError as the failure of one that ran.
  std::int64_t lastError_ = 0;
  std::int64_t lastRunError_ = 0;
  std::int32_t changes_ = 0;
};

}  // namespace quarantine
