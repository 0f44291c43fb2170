// The one way into the index database: open, run statements, read what SQLite
// says about the last failure. Callers never see SQLite itself.
#pragma once

#include <cstdint>
#include <string>

#include "quarantine/store/query_info.h"

namespace quarantine {

class ISQLInterface {
 public:
  virtual ~ISQLInterface() = default;

  // Closes the connection, if any; shuts the SQLite library down when asked.
  virtual void Close(bool shutdownLibrary) = 0;
  // Opens read-write, creating a missing file.
  virtual bool Open(const std::string& path) = 0;
  // Read-only opens never create the file.
  virtual bool Open(const std::string& path, bool readOnly) = 0;
  // Runs every statement of query.sql in order with the same parameters; rows
  // accumulate in query.rows. True when the last statement ran to its end.
  virtual bool Execute(QueryInfo& query) = 0;
  virtual bool Execute(const std::string& sql) = 0;
  // Rows changed by the most recent statement, as of the last Execute.
  virtual std::int64_t Changes() = 0;
  virtual std::int64_t LastInsertRowId() = 0;
  // SQLite's message for the last statement that failed to prepare.
  virtual const char* LastErrorMessage() = 0;
  // SQLite's code for a prepare failure in the last Execute; 0 when every
  // statement was prepared.
  virtual std::int64_t LastError() = 0;
  // SQLite's code for the step that ended the last Execute before its end (a
  // lock, a failed read, a damaged page); 0 when it ran to its end or a
  // statement failed to prepare.
  virtual std::int64_t LastRunError() = 0;
};

}  // namespace quarantine
