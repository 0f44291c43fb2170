#include "quarantine/store/csql_lite.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <new>

#include "platform/file.h"

namespace quarantine {
namespace {

// The C runtime's white-space test in the "C" locale.
bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

void BindParameters(sqlite3_stmt* statement, const QueryInfo& query) {
  int index = 1;
  for (const SqlValue& value : query.parameters) {
    int result = SQLITE_OK;
    switch (value.kind()) {
      case SqlValue::Kind::Integer:
        result = sqlite3_bind_int64(statement, index, value.integer());
        break;
      case SqlValue::Kind::Utf8Text:
        result = sqlite3_bind_text(statement, index, value.utf8Text().data(),
                                   static_cast<int>(value.utf8Text().size()), SQLITE_STATIC);
        break;
      case SqlValue::Kind::Blob: {
        // SQLite binds a null pointer as NULL, so an empty blob points at a
        // byte of its own to stay a blob.
        static const std::uint8_t kNoBytes = 0;
        const void* bytes = value.BlobSize() != 0 ? value.BlobData().data() : &kNoBytes;
        result = sqlite3_bind_blob(statement, index, bytes, static_cast<int>(value.BlobSize()),
                                   SQLITE_STATIC);
        break;
      }
      case SqlValue::Kind::Null:
        result = sqlite3_bind_null(statement, index);
        break;
      case SqlValue::Kind::Real:
        result = sqlite3_bind_double(statement, index, value.real());
        break;
      case SqlValue::Kind::WideText:
        result = sqlite3_bind_text16(statement, index, value.Wide().data(),
                                     static_cast<int>(value.Wide().size() * sizeof(char16_t)),
                                     SQLITE_STATIC);
        break;
    }
    if (result != SQLITE_OK) return;  // the first failure ends the binding
    ++index;
  }
}

SqlValue ReadColumn(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return SqlValue::FromInteger(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return SqlValue::FromColumnReal(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
      const int bytes = sqlite3_column_bytes16(statement, column);
      if (text == nullptr) return SqlValue(std::u16string());
      return SqlValue(std::u16string(text, static_cast<std::size_t>(bytes) / sizeof(char16_t)));
    }
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(statement, column);
      const int bytes = sqlite3_column_bytes(statement, column);
      return SqlValue(data, static_cast<std::uint32_t>(bytes));
    }
    default:
      return SqlValue();
  }
}

}  // namespace

Csql_lite::~Csql_lite() {
  if (connection_ != nullptr) Close(false);
}

void Csql_lite::Close(bool shutdownLibrary) {
  if (connection_ != nullptr) {
    sqlite3_close(connection_);
    if (shutdownLibrary) sqlite3_shutdown();
  }
  connection_ = nullptr;
}

bool Csql_lite::Open(const std::string& path) { return Open(path, false); }

bool Csql_lite::Open(const std::string& path, bool readOnly) {
  if (!readOnly) {
    // SQLite would make a missing file with the process's default mode; the
    // file is made here first, private to its owner on POSIX hosts (its
    // journal takes the same mode), and a name that is a link is never
    // followed to create a file wherever the link points.
    platform::File created;
    const platform::Win32Error made = platform::OpenFile(
        path, platform::FileAccess::kReadWrite, platform::FileDisposition::kCreateNew,
        platform::kShareRead | platform::kShareWrite | platform::kShareDelete, created);
    if (made != platform::kErrorSuccess && made != platform::kErrorFileExists) return false;
  }
  sqlite3* handle = nullptr;
  // A database reached through a symbolic link is refused: the link could
  // point at any file the process may write.
  const int flags =
      SQLITE_OPEN_NOFOLLOW |
      (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  const int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (result != SQLITE_OK) {
    // The library is not shut down here: other connections of the process may
    // still be open, and SQLite forbids a shutdown under them.
    sqlite3_close(handle);
    return false;
  }
  if (connection_ != nullptr) sqlite3_close(connection_);  // never leaked
  connection_ = handle;
  return true;
}

bool Csql_lite::Execute(QueryInfo& query) {
  lastError_ = 0;
  lastRunError_ = 0;
  if (connection_ == nullptr) return false;

  const char16_t* cursor = query.sql.c_str();
  const char16_t* const end = cursor + query.sql.size();
  int lastResult = 0;
  while (cursor < end && *cursor != u'\0') {
    sqlite3_stmt* statement = nullptr;
    const void* tail = nullptr;
    const int bytes = static_cast<int>((end - cursor + 1) * sizeof(char16_t));
    const int prepared = sqlite3_prepare16_v2(connection_, cursor, bytes, &statement, &tail);
    if (prepared != SQLITE_OK) {
      lastErrorMessage_ = sqlite3_errmsg(connection_);
      lastError_ = prepared;
      changes_ = sqlite3_changes(connection_);
      return false;
    }
    // A piece that holds no statement (only a comment) leaves the prepare's
    // result as the last one, so the text as a whole does not count as run.
    lastResult = prepared;
    if (statement == nullptr) break;

    BindParameters(statement, query);
    if (query.WantsColumnInfo()) {
      const int columns = sqlite3_column_count(statement);
      for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        const char* type = sqlite3_column_decltype(statement, column);
        query.ColumnInfo(name ? name : "", column, type ? type : "");
      }
    }

    int step = sqlite3_step(statement);
    while (step == SQLITE_ROW) {
      auto row = query.SpareRow();
      if (row) {
        row->clear();
      } else {
        row.reset(new (std::nothrow) SqlRow());
      }
      if (row) {
        // A row whose values cannot be had is dropped; stepping goes on.
        try {
          const int columns = sqlite3_column_count(statement);
          row->reserve(static_cast<std::size_t>(columns));
          for (int column = 0; column < columns; ++column) {
            row->push_back(ReadColumn(statement, column));
          }
        } catch (const std::bad_alloc&) {
          row.reset();
        }
      }
      if (row) query.AddRow(std::move(row));
      step = sqlite3_step(statement);
    }
    lastResult = step;
    if (step != SQLITE_DONE) lastRunError_ = step;
    sqlite3_finalize(statement);

    cursor = static_cast<const char16_t*>(tail);
    if (cursor == nullptr) break;
    while (cursor < end && IsWhiteSpace(*cursor)) ++cursor;
  }
  changes_ = sqlite3_changes(connection_);
  return lastResult == SQLITE_DONE;
}

bool Csql_lite::Execute(const std::string& sql) {
  QueryInfo query(sql);
  return Execute(query);
}

std::int64_t Csql_lite::Changes() { return changes_; }

std::int64_t Csql_lite::LastInsertRowId() {
  return connection_ ? sqlite3_last_insert_rowid(connection_) : 0;
}

const char* Csql_lite::LastErrorMessage() { return lastErrorMessage_.c_str(); }

std::int64_t Csql_lite::LastError() { return lastError_; }

std::int64_t Csql_lite::LastRunError() { return lastRunError_; }

}  // namespace quarantine
