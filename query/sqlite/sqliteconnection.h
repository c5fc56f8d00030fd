// The SQLite engine, through the sqlite3 C API.
#pragma once

#include "query/connection.h"

// Opens an existing SQLite file (or file: URI); `readOnly` for the demo.
// A missing file is an error, never a new empty database.
std::unique_ptr<Connection> openSqliteConnection(const std::string &path, bool readOnly);
