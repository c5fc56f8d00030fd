// What a driver says when a call fails: its diagnostic records, whole.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

struct OdbcDiagnostics
{
    // Each record's message with its SQLSTATE, one record a line:
    // "[unixODBC][Driver]password authentication failed (SQLSTATE 28000)".
    std::string message;
    // The first record's SQLSTATE ("28000"), or empty.
    std::string state;
    bool hasState(std::string_view wanted) const { return state == wanted; }
};

OdbcDiagnostics odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws QueryError with the handle's diagnostics unless `result` is a
// success; `what` says what was being done, for a driver that says nothing.
void checkOdbc(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char *what);
