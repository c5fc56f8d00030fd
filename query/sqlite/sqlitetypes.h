// How SQLite's declared column types and stored values become field kinds and
// cells.
#pragma once

#include "base/cell.h"

#include <string>

struct sqlite3_stmt;

// The kind a value of SQLite storage class `storage` (SQLITE_INTEGER...) has
// on its own, when no declared type says otherwise.
FieldKind kindOfStorage(int storage);

// The kind of a column declared as `declaredType` (null or empty: Variant).
FieldKind kindFromDeclaredType(const char *declaredType);

// The cell of column `column` on the statement's current row, read as a field
// of kind `kind`. `scratch` holds text the cell points into (decimals made
// from a stored REAL); it must outlive the use of the cell.
Cell readSqliteCell(sqlite3_stmt *statement, int column, FieldKind kind, std::string &scratch);
