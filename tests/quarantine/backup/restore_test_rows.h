// File rows as the index returns them, and a listener that records what the restore told it, for
// the restore's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarantine/backup/file_rows.h"
#include "quarantine/backup/restore_files.h"

namespace restore_testing {

using quarantine::SqlValue;

// One BackupFiles row; `kind` and `attribute` are given as values so that a test can put NULL
// or text where the index should hold an integer.
struct FileRowFields {
  std::string originalPath;
  std::string backupFilename;
  SqlValue kind = SqlValue::FromInteger(1);
  std::int64_t itemIndex = 0;
  SqlValue attribute = SqlValue::FromInteger(32);
};

inline std::unique_ptr<quarantine::SqlRow> MakeFileRow(const FileRowFields& fields) {
  auto row = std::make_unique<quarantine::SqlRow>();
  row->push_back(SqlValue::FromUtf8Text("0f8fad5b-d9cb-469f-a165-70867728950e"));
  row->push_back(SqlValue::FromInteger(fields.itemIndex));
  row->push_back(fields.kind);
  row->push_back(SqlValue::FromUtf8Text(fields.originalPath));
  row->push_back(SqlValue::FromUtf8Text(fields.backupFilename));
  row->push_back(SqlValue::FromInteger(0));  // size
  row->push_back(SqlValue::FromInteger(132000000000000000LL));
  row->push_back(SqlValue::FromInteger(132000000000000001LL));
  row->push_back(SqlValue::FromInteger(132000000000000002LL));
  row->push_back(SqlValue::FromUtf8Text("C:\\Windows\\explorer.exe"));
  row->push_back(SqlValue::FromInteger(0));
  row->push_back(fields.attribute);
  return row;
}

inline quarantine::FileRows MakeFileRows(const std::vector<FileRowFields>& fileRows) {
  quarantine::FileRows rows;
  for (const FileRowFields& fields : fileRows) rows.push_back(MakeFileRow(fields));
  return rows;
}

class RecordingListener final : public quarantine::RestoredFileListener {
 public:
  struct Call {
    const quarantine::FileRows* rows;
    std::size_t rowIndex;
    std::string path;
  };
  void FileRestored(const quarantine::FileRows& rows, std::size_t rowIndex,
                    const std::string& restoredPath) override {
    calls.push_back({&rows, rowIndex, restoredPath});
  }
  std::vector<Call> calls;
};

}  // namespace restore_testing
