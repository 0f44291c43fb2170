// One value of an item's file rows, read without trusting the rows' shape.
#pragma once

#include <cstddef>

#include "quarantine/backup/file_rows.h"

namespace quarantine {

// The value of `column` in row `rowIndex`; NULL when the row or the column is not there.
const SqlValue& FileColumnValue(const FileRows& rows, std::size_t rowIndex, FileColumn column);

// The row's bupOrSql; a value that is not an integer counts as 0.
std::int32_t BackupKindOf(const FileRows& rows, std::size_t rowIndex);

}  // namespace quarantine
