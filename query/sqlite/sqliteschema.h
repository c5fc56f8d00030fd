// Reading an SQLite connection's tables and columns.
#pragma once

#include "query/schema.h"

#include <sqlite3.h>

#include <vector>

// Every table and view of every schema of `db` (main, temp, attached), from
// each schema's sqlite_schema and pragma table_xinfo; SQLite's own tables
// are left out. Throws QueryError.
std::vector<SchemaTable> readSqliteSchema(sqlite3 *db);
