#include "query/odbc/odbctypes.h"

#include "query/odbc/odbcdiagnostics.h"
#include "query/odbc/odbctext.h"

#include <sqlext.h>
#include <sqlucode.h>

namespace {

bool isUnsigned(SQLHSTMT statement, SQLUSMALLINT column)
{
    SQLLEN value = SQL_FALSE;
    const SQLRETURN result =
        SQLColAttributeW(statement, column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &value);
    return (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) && value == SQL_TRUE;
}

void read(OdbcColumn &column, FieldKind kind, SQLSMALLINT cType, SQLLEN width)
{
    column.kind = kind;
    column.cType = cType;
    column.width = width;
}

} // namespace

OdbcColumn describeOdbcColumn(SQLHSTMT statement, SQLUSMALLINT index)
{
    OdbcColumn column;
    char16_t name[512];
    SQLSMALLINT nameLength = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    checkOdbc(SQLDescribeColW(statement, index, reinterpret_cast<SQLWCHAR *>(name),
                              SQLSMALLINT(std::size(name)), &nameLength, &column.sqlType, &size,
                              &digits, &nullable),
              SQL_HANDLE_STMT, statement, "to describe a column of the result");
    // A name longer than the buffer comes back cut, never overrun; and the
    // terminator ends it, since the SQLite driver counts a name's UTF-8
    // bytes where its characters are meant.
    std::u16string_view text(name, std::min<std::size_t>(std::size_t(std::max<SQLSMALLINT>(nameLength, 0)),
                                                         std::size(name) - 1));
    column.name = utf8FromUtf16(text.substr(0, text.find(u'\0')));

    switch (column.sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        read(column, FieldKind::Integer, SQL_C_SBIGINT, sizeof(SQLBIGINT));
        break;
    case SQL_BIGINT:
        if (isUnsigned(statement, index))
            read(column, FieldKind::Unsigned, SQL_C_UBIGINT, sizeof(SQLUBIGINT));
        else
            read(column, FieldKind::Integer, SQL_C_SBIGINT, sizeof(SQLBIGINT));
        break;
    case SQL_REAL:
        // Asked for as a double, which holds every float exactly: MariaDB
        // Connector/ODBC steps through an array of floats as if each took
        // eight bytes, so that every other row reads 0.
        read(column, FieldKind::Float, SQL_C_DOUBLE, sizeof(SQLDOUBLE));
        column.singlePrecision = true;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        read(column, FieldKind::Float, SQL_C_DOUBLE, sizeof(SQLDOUBLE));
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        read(column, FieldKind::Decimal, SQL_C_CHAR, 0);
        break;
    case SQL_BIT:
        read(column, FieldKind::Boolean, SQL_C_BIT, sizeof(unsigned char));
        break;
    case SQL_TYPE_DATE:
        read(column, FieldKind::Date, SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT));
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        // As text: TIME_STRUCT has no fraction of a second, and a server's
        // time may pass 24:00.
        read(column, FieldKind::Time, SQL_C_CHAR, 40);
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        read(column, FieldKind::DateTime, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        read(column, FieldKind::Binary, SQL_C_BINARY, 0);
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        read(column, FieldKind::Memo, SQL_C_WCHAR, 0);
        break;
    default:
        read(column, FieldKind::Text, SQL_C_WCHAR, 0);
        break;
    }
    return column;
}
