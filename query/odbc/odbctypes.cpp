#include "query/odbc/odbctypes.h"

#include "query/odbc/odbcdiagnostics.h"
#include "query/odbc/odbchandles.h"
#include "query/odbc/odbctext.h"
#include "query/sqlite/sqlitetypes.h"

#include <sqlext.h>
#include <sqlucode.h>

namespace {

// Bytes for a date, time or timestamp as text: "2024-03-05 23:30:00.125000",
// "-838:59:59", "0044-03-15 12:00:00 BC", and room to spare.
constexpr SQLLEN kDateTextWidth = 64;

bool isUnsigned(SQLHSTMT statement, SQLUSMALLINT column)
{
    SQLLEN value = SQL_FALSE;
    const SQLRETURN result =
        SQLColAttributeW(statement, column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &value);
    return (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) && value == SQL_TRUE;
}

// A column's kind by the type the SQLite ODBC driver names for it: the
// declared type's, by the SQLite engine's rules; Variant where the name is
// the driver's guess from the first row's value (in lower case, for an
// expression or a column declared without a type; a type declared in those
// very words reads as Variant too, which types each value by its class).
FieldKind sqliteDeclaredKind(SQLHSTMT statement, SQLUSMALLINT column)
{
    char16_t name[128] = {};
    SQLSMALLINT length = 0;
    if (!odbcSucceeded(SQLColAttributeW(statement, column, SQL_DESC_TYPE_NAME, name, sizeof name,
                                        &length, nullptr)))
        return FieldKind::Variant;
    const std::u16string_view text(
        name, std::min<std::size_t>(std::size_t(std::max<SQLSMALLINT>(length, 0)) / 2,
                                    std::size(name) - 1));
    const std::string declared = utf8FromUtf16(text.substr(0, text.find(u'\0')));
    if (declared == "integer" || declared == "double" || declared == "varchar" ||
        declared == "blob")
        return FieldKind::Variant;
    return kindFromDeclaredType(declared.c_str());
}

void read(OdbcColumn &column, FieldKind kind, SQLSMALLINT cType, SQLLEN width)
{
    column.kind = kind;
    column.cType = cType;
    column.width = width;
}

} // namespace

OdbcDriver odbcDriverNamed(std::string_view driverName)
{
    if (driverName.find("maodbc") != std::string_view::npos)
        return OdbcDriver::MariaDb;
    if (driverName.find("sqlite3odbc") != std::string_view::npos)
        return OdbcDriver::Sqlite;
    return OdbcDriver::Other;
}

OdbcColumn describeOdbcColumn(SQLHSTMT statement, SQLUSMALLINT index, OdbcDriver driver)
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

    if (driver == OdbcDriver::Sqlite) {
        read(column, sqliteDeclaredKind(statement, index), SQL_C_CHAR, 0);
        return column;
    }
    const SQLSMALLINT textType = driver == OdbcDriver::MariaDb ? SQL_C_CHAR : SQL_C_WCHAR;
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
    // As text: TIME_STRUCT has no fraction of a second, and a server's time
    // may pass 24:00; a date structure holds no zero month or day (MariaDB's
    // '2020-00-15'), and psqlODBC fills one with a year AD for one BC.
    case SQL_TYPE_DATE:
    case SQL_DATE:
        read(column, FieldKind::Date, SQL_C_CHAR, kDateTextWidth);
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        read(column, FieldKind::Time, SQL_C_CHAR, kDateTextWidth);
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        read(column, FieldKind::DateTime, SQL_C_CHAR, kDateTextWidth);
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        read(column, FieldKind::Binary, SQL_C_BINARY, 0);
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        read(column, FieldKind::Memo, textType, 0);
        break;
    default:
        read(column, FieldKind::Text, textType, 0);
        break;
    }
    return column;
}
