// ODBC handles that free themselves.
#pragma once

#include <sql.h>

#include <memory>
#include <type_traits>

// Wraps ODBC handles in std::unique_ptr so each frees itself on scope exit; a connection is
// disconnected before its handle is freed.
template <SQLSMALLINT Type>
struct OdbcHandleFree
{
    void operator()(void *handle) const
    {
        if constexpr (Type == SQL_HANDLE_DBC)
            SQLDisconnect(handle);
        SQLFreeHandle(Type, handle);
    }
};

using OdbcEnvironment = std::unique_ptr<void, OdbcHandleFree<SQL_HANDLE_ENV>>;
using OdbcDatabase = std::unique_ptr<void, OdbcHandleFree<SQL_HANDLE_DBC>>;
using OdbcStatement = std::unique_ptr<void, OdbcHandleFree<SQL_HANDLE_STMT>>;

// The deleters take void*, which fits only because SQLHANDLE is void*.
static_assert(std::is_same_v<SQLHANDLE, void *>);

inline bool odbcSucceeded(SQLRETURN result)
{
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}
