// unixODBC's driver manager, loaded when the first odbc: string needs it (see
// query/clientlibrary.h). Each function the engine calls is defined here
// with the header's own declaration, so a signature that differs fails to
// compile. Text goes through the wide (UTF-16) functions: the driver manager
// then converts nothing by the process's locale, and every driver, ANSI or
// Unicode, is reached the same way.
#include "query/clientlibrary.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace {

ClientLibrary driverManager(ZARNO_ODBC_SONAME, "ODBC (unixODBC)");

} // namespace

// Fixes the library to driverManager and the return type to SQLRETURN, so it fits only functions
// that return SQLRETURN. SQLGetPrivateProfileString returns int, and odbcdsn.cpp calls
// ZARNO_CLIENT_FUNCTION directly for it. `parameters` is the parenthesized parameter list, and
// `arguments` is the same names in the same order, forwarded to the loaded function. For example,
// ZARNO_ODBC(SQLFetch, (SQLHSTMT handle), (handle)) becomes ZARNO_CLIENT_FUNCTION(driverManager,
// SQLRETURN, SQLFetch, (SQLHSTMT handle), (handle)). The order in `arguments` must match
// `parameters`. Swapping two parameters of the same type, such as SQLSetStmtAttr's attribute and
// length (both SQLINTEGER), still compiles but passes each value in the other's slot.
#define ZARNO_ODBC(name, parameters, arguments)                                                    \
    ZARNO_CLIENT_FUNCTION(driverManager, SQLRETURN, name, parameters, arguments)

// Handles, attributes, connecting.
ZARNO_ODBC(SQLAllocHandle, (SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output),
           (type, input, output))
ZARNO_ODBC(SQLFreeHandle, (SQLSMALLINT type, SQLHANDLE handle), (type, handle))
ZARNO_ODBC(SQLSetEnvAttr,
           (SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length),
           (handle, attribute, value, length))
ZARNO_ODBC(SQLSetConnectAttr,
           (SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length),
           (handle, attribute, value, length))
ZARNO_ODBC(SQLSetStmtAttr,
           (SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length),
           (handle, attribute, value, length))
ZARNO_ODBC(SQLDriverConnectW,
           (SQLHDBC hdbc, SQLHWND hwnd, SQLWCHAR *szConnStrIn, SQLSMALLINT cbConnStrIn,
            SQLWCHAR *szConnStrOut, SQLSMALLINT cbConnStrOutMax, SQLSMALLINT *pcbConnStrOut,
            SQLUSMALLINT fDriverCompletion),
           (hdbc, hwnd, szConnStrIn, cbConnStrIn, szConnStrOut, cbConnStrOutMax, pcbConnStrOut,
            fDriverCompletion))
ZARNO_ODBC(SQLDisconnect, (SQLHDBC handle), (handle))
ZARNO_ODBC(SQLGetInfoW,
           (SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue,
            SQLSMALLINT cbInfoValueMax, SQLSMALLINT *pcbInfoValue),
           (hdbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue))
ZARNO_ODBC(SQLEndTran, (SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion),
           (type, handle, completion))
ZARNO_ODBC(SQLGetDiagRecW,
           (SQLSMALLINT fHandleType, SQLHANDLE handle, SQLSMALLINT iRecord, SQLWCHAR *szSqlState,
            SQLINTEGER *pfNativeError, SQLWCHAR *szErrorMsg, SQLSMALLINT cbErrorMsgMax,
            SQLSMALLINT *pcbErrorMsg),
           (fHandleType, handle, iRecord, szSqlState, pfNativeError, szErrorMsg, cbErrorMsgMax,
            pcbErrorMsg))

// Statements and their results.
ZARNO_ODBC(SQLExecDirectW, (SQLHSTMT hstmt, SQLWCHAR *szSqlStr, SQLINTEGER cbSqlStr),
           (hstmt, szSqlStr, cbSqlStr))
ZARNO_ODBC(SQLCancel, (SQLHSTMT handle), (handle))
ZARNO_ODBC(SQLNumResultCols, (SQLHSTMT handle, SQLSMALLINT *count), (handle, count))
ZARNO_ODBC(SQLRowCount, (SQLHSTMT handle, SQLLEN *count), (handle, count))
ZARNO_ODBC(SQLMoreResults, (SQLHSTMT handle), (handle))
ZARNO_ODBC(SQLFreeStmt, (SQLHSTMT handle, SQLUSMALLINT option), (handle, option))
ZARNO_ODBC(SQLDescribeColW,
           (SQLHSTMT hstmt, SQLUSMALLINT icol, SQLWCHAR *szColName, SQLSMALLINT cbColNameMax,
            SQLSMALLINT *pcbColName, SQLSMALLINT *pfSqlType, SQLULEN *pcbColDef,
            SQLSMALLINT *pibScale, SQLSMALLINT *pfNullable),
           (hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType, pcbColDef, pibScale,
            pfNullable))
ZARNO_ODBC(SQLColAttributeW,
           (SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField, SQLPOINTER pCharAttr,
            SQLSMALLINT cbCharAttrMax, SQLSMALLINT *pcbCharAttr, SQLLEN *pNumAttr),
           (hstmt, iCol, iField, pCharAttr, cbCharAttrMax, pcbCharAttr, pNumAttr))
ZARNO_ODBC(SQLBindCol,
           (SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
            SQLLEN length, SQLLEN *indicator),
           (handle, column, type, value, length, indicator))
ZARNO_ODBC(SQLFetch, (SQLHSTMT handle), (handle))
ZARNO_ODBC(SQLGetData,
           (SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
            SQLLEN length, SQLLEN *indicator),
           (handle, column, type, value, length, indicator))

// The schema.
ZARNO_ODBC(SQLTablesW,
           (SQLHSTMT hstmt, SQLWCHAR *szCatalogName, SQLSMALLINT cbCatalogName,
            SQLWCHAR *szSchemaName, SQLSMALLINT cbSchemaName, SQLWCHAR *szTableName,
            SQLSMALLINT cbTableName, SQLWCHAR *szTableType, SQLSMALLINT cbTableType),
           (hstmt, szCatalogName, cbCatalogName, szSchemaName, cbSchemaName, szTableName,
            cbTableName, szTableType, cbTableType))
ZARNO_ODBC(SQLColumnsW,
           (SQLHSTMT hstmt, SQLWCHAR *szCatalogName, SQLSMALLINT cbCatalogName,
            SQLWCHAR *szSchemaName, SQLSMALLINT cbSchemaName, SQLWCHAR *szTableName,
            SQLSMALLINT cbTableName, SQLWCHAR *szColumnName, SQLSMALLINT cbColumnName),
           (hstmt, szCatalogName, cbCatalogName, szSchemaName, cbSchemaName, szTableName,
            cbTableName, szColumnName, cbColumnName))

// Reading back what a driver settled for.
ZARNO_ODBC(SQLGetStmtAttr,
           (SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
            SQLINTEGER *written),
           (handle, attribute, value, length, written))
ZARNO_ODBC(SQLGetConnectAttr,
           (SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
            SQLINTEGER *written),
           (handle, attribute, value, length, written))
