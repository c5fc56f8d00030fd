// The SQLite engine, through the sqlite3 C API.
#pragma once

#include "query/engine.h"

// Opens the existing SQLite file (or file: URI) the request names, or for
// "" the built-in demo database, read-only. A missing file is an error,
// never a new empty database.
std::unique_ptr<Connection> openSqliteConnection(const OpenRequest &request);
