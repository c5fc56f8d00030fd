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
#pragma once

#include "base/cell.h"

#include <sql.h>
#include <sqlext.h>

#include <string>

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
OdbcColumn describeOdbcColumn(SQLHSTMT statement, SQLUSMALLINT column);
