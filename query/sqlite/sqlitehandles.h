// Owning handles for the sqlite3 C API.
#pragma once

#include "query/queryerror.h"

#include <sqlite3.h>

#include <memory>
#include <string>

struct SqliteStatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementDeleter>;

// The database handle is shared by the connection and every cursor on it.
using SqliteDatabase = std::shared_ptr<sqlite3>;

// The engine's message for its last failure on `db`.
inline QueryError sqliteError(sqlite3 *db)
{
    return QueryError(sqlite3_errmsg(db));
}

// Prepares `sql` on `db`, throwing the engine's message on failure.
inline SqliteStatement prepareSqlite(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        throw sqliteError(db);
    }
    return SqliteStatement(statement);
}
