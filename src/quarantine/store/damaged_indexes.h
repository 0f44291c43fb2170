// Reading around damaged search indexes. An item's rows are found through the
// tables' indexes; an index whose entries no longer match its table's rows
// (a damaged file) hands one item's rows to another and hides others, while
// the listing, which walks the tables, sees them as they are. On the store's
// own connection a temporary view of the same name is put in front of each
// such table: it reads the table without its indexes, so that every statement
// sees the rows as they are, and it takes no writes, so that nothing is
// deleted through a damaged index. The file itself is not changed.
#pragma once

#include <string>
#include <vector>

#include "quarantine/store/sql_interface.h"

namespace quarantine {

// The tables that items' rows are read from or deleted in.
inline constexpr std::string_view kItemTableNames[] = {
    "BackupItems", "BackupVersions", "BackupFiles", "BackupCustomStream", "BackupRegistry",
};

// Checks each item table with its indexes; for every table that SQLite finds
// damaged, adds its name to `damaged` and puts the view in front of it. A
// table whose check a lock or a failed read stopped goes to `unchecked` and is
// read as it is. False when a view could not be made: the connection must not
// be used for items then.
bool ShieldDamagedIndexes(ISQLInterface& connection, std::vector<std::string>* damaged,
                          std::vector<std::string>* unchecked);

}  // namespace quarantine
