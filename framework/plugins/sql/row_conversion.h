// Turning the current row of a stepped statement into JSON.
#pragma once

#include <sqlite3.h>

#include "framework/plugins/sql/database.h"

namespace fw::sql {

// The row as an object keyed by column name, in column order: INTEGER and REAL as numbers, TEXT as a
// string (invalid UTF-8 replaced by U+FFFD, so that the answer can always be serialised), BLOB as an
// array of byte values, NULL as null.
Row read_row(sqlite3_stmt* statement);

}  // namespace fw::sql
