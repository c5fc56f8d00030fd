// What a driver says of a result's columns, and how each is read: the one
// place where ODBC's SQL types become the kinds of field the cell text knows.
//
//   CHAR VARCHAR WCHAR WVARCHAR GUID, and any type not below  Text
//   LONGVARCHAR WLONGVARCHAR                                  Memo
//   TINYINT SMALLINT INTEGER BIGINT                           Integer (BIGINT UNSIGNED: Unsigned)
//   REAL                                                      Float, single precision
//   FLOAT DOUBLE                                              Float
//   DECIMAL NUMERIC                                           Decimal, every digit
//   BIT                                                       Boolean
//   TYPE_DATE TYPE_TIME TYPE_TIMESTAMP                        Date Time DateTime
//   BINARY VARBINARY LONGVARBINARY                            Binary
//
// Dates, times and timestamps are read as the driver's text (SQL_C_CHAR).
// Some drivers are read around their quirks (OdbcDriver).
#pragma once

#include "base/cell.h"

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

enum class OdbcDriver
{
    Other,
    // MariaDB Connector/ODBC says one UTF-16 unit too few for each character
    // whose low byte is D8 to DB ('Ú', 'Ø'), and stops a value read in
    // pieces that much early: its text is read as UTF-8 instead.
    MariaDb,
    // The SQLite ODBC driver keeps each value as SQLite's text of it and
    // converts that to the column's declared type, losing what does not fit:
    // every value is read as that text and typed from it as the SQLite engine
    // types a stored value (odbcsqlitevalue.h), its kind the declared type's
    // by the engine's rules. For a column without a declared type the driver
    // reports one it guessed from the first row: that column is Variant.
    Sqlite,
};

// The driver whose library file is named `driverName` (SQL_DRIVER_NAME):
// libmaodbc.so, libsqlite3odbc.so, or the same drivers built elsewhere.
OdbcDriver odbcDriverNamed(std::string_view driverName);

struct OdbcColumn
{
    std::string name; // UTF-8
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    FieldKind kind = FieldKind::Text;
    // How the value is asked for: SQL_C_SBIGINT, SQL_C_WCHAR, ...
    SQLSMALLINT cType = SQL_C_WCHAR;
    // Bytes one value takes when bound; 0 for a value of no bounded length,
    // read piece by piece with SQLGetData (text, bytes, decimals, whose
    // declared size drivers do not always keep to).
    SQLLEN width = 0;
    bool singlePrecision = false;
};

// Describes result column `column` (from 1) of the statement.
OdbcColumn describeOdbcColumn(SQLHSTMT statement, SQLUSMALLINT column, OdbcDriver driver);
