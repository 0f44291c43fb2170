/*
 * Reads row values without trusting the rows: a missing row, a null row pointer or a short row
 * yields one shared static NULL value, which BackupKindOf then reads as kind 0.
 */
#include "quarantine/backup/file_row_column.h"

namespace quarantine {

const SqlValue& FileColumnValue(const FileRows& rows, std::size_t rowIndex, FileColumn column) {
  static const SqlValue kNull;
  if (rowIndex >= rows.size() || !rows[rowIndex] || column >= rows[rowIndex]->size()) return kNull;
  return (*rows[rowIndex])[column];
}

std::int32_t BackupKindOf(const FileRows& rows, std::size_t rowIndex) {
  const SqlValue& kind = FileColumnValue(rows, rowIndex, kFileBupOrSql);
  return kind.kind() == SqlValue::Kind::Integer ? kind.Int32() : 0;
}

}  // namespace quarantine
