// MariaDB and MySQL column types and the kinds of field they become.
//
// The one place that decides the mapping, from the result's metadata:
//
//   TINYINT .. BIGINT                  Integer; UNSIGNED: Unsigned, so
//                                      18446744073709551615 stays exact
//                                      (BOOLEAN is TINYINT(1): its number)
//   YEAR                               Integer (the zero year is 0)
//   DECIMAL                            Decimal, every digit the server sends
//   FLOAT, DOUBLE                      Float: DOUBLE as stored; FLOAT with the
//                                      shortest digits that read back as the
//                                      same single-precision value (0.1 stays
//                                      0.1, 16777216 stays whole); either
//                                      with declared decimals rounded to them,
//                                      as the server prints it
//   BIT(n)                             Unsigned, from the value's bytes
//   DATE                               Date
//   TIME                               Time (fractions dropped); negative or
//                                      24 hours and more: Text as sent
//   DATETIME, TIMESTAMP                DateTime (fractions dropped)
//   zero dates ('0000-00-00', a zero   Text as sent, never a wrong date
//   month or day)
//   CHAR, VARCHAR, TEXT, ENUM, SET,    Text (JSON is text with a check; MySQL's
//   JSON, INET6, UUID, NULL            own JSON type is text as well)
//   BINARY, VARBINARY, BLOB and every  Binary, the bytes themselves: string
//   string of the binary character     types are told apart by the binary
//   set; GEOMETRY                      character set (63), not by type
//   anything else                      Text, the server's text form
//
// Results are read in the binary protocol wherever the server prepares the
// statement (mariabinarycursor.cpp), into the cells the text protocol's
// fixed forms parse to here: ISO dates, plain decimals, no grouping,
// whatever the session's settings.
#include "query/mariadb/mariatypes.h"

#include "query/valuetext.h"

#include <mysql.h>

#include <charconv>
#include <cmath>

namespace {

constexpr unsigned int kBinaryCharset = 63;

// MYSQL_FIELD.decimals of a floating-point field that declares none
// (NOT_FIXED_DEC); the server prints such a value with its own digits.
constexpr unsigned int kNoDeclaredDecimals = 31;

// The number `digits` (what std::to_chars wrote) reads as.
double readBack(const char *digits, const char *end)
{
    double value = 0;
    std::from_chars(digits, end, value);
    return value;
}

// "YYYY-MM-DD" with a real month and day.
bool readDate(std::string_view &text, DateTimeParts &when)
{
    return readDigits(text, 4, when.year) && skipChar(text, '-') &&
           readDigits(text, 2, when.month) && skipChar(text, '-') &&
           readDigits(text, 2, when.day) && when.month >= 1 && when.month <= 12 && when.day >= 1;
}

// "HH:MM:SS" within one day, and an optional fraction of up to six digits.
bool readTime(std::string_view &text, DateTimeParts &when)
{
    if (!(readDigits(text, 2, when.hour) && skipChar(text, ':') &&
          readDigits(text, 2, when.minute) && skipChar(text, ':') &&
          readDigits(text, 2, when.second) && when.hour < 24))
        return false;
    when.microsecond = 0;
    if (skipChar(text, '.')) {
        int scale = 100000;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
            when.microsecond += (text.front() - '0') * scale;
            scale /= 10;
            text.remove_prefix(1);
        }
    }
    return true;
}

bool parseValue(Cell &cell, const MariaColumn &column, std::string_view value)
{
    if (column.bits) {
        // Big-endian bytes, at most eight of them (BIT(64)).
        if (value.size() > 8)
            return false;
        cell.unsignedValue = 0;
        for (char byte : value)
            cell.unsignedValue = cell.unsignedValue << 8 | static_cast<unsigned char>(byte);
        return true;
    }
    switch (column.kind) {
    case FieldKind::Integer:
        return readWholeNumber(value, cell.integer);
    case FieldKind::Unsigned:
        return readWholeNumber(value, cell.unsignedValue);
    case FieldKind::Float:
        return readWholeNumber(value, cell.real);
    case FieldKind::Date:
        return readDate(value, cell.when) && value.empty();
    case FieldKind::Time:
        return readTime(value, cell.when) && value.empty();
    case FieldKind::DateTime:
        return readDate(value, cell.when) && skipChar(value, ' ') && readTime(value, cell.when) &&
               value.empty();
    default: // Decimal, Text, Binary: the bytes as sent
        cell.bytes = value;
        return true;
    }
}

} // namespace

MariaColumn mariaColumn(const st_mysql_field &field)
{
    const bool isUnsigned = (field.flags & UNSIGNED_FLAG) != 0;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
        return {isUnsigned ? FieldKind::Unsigned : FieldKind::Integer};
    case MYSQL_TYPE_YEAR:
        return {FieldKind::Integer};
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return {FieldKind::Decimal};
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: {
        MariaColumn column{FieldKind::Float};
        if (field.decimals < kNoDeclaredDecimals) {
            column.floatForm = MariaFloatForm::Fixed;
            column.decimals = static_cast<unsigned char>(field.decimals);
        } else if (field.type == MYSQL_TYPE_FLOAT) {
            column.floatForm = MariaFloatForm::Single;
        }
        return column;
    }
    case MYSQL_TYPE_BIT:
        return {FieldKind::Unsigned, true};
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return {FieldKind::Date};
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return {FieldKind::Time};
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return {FieldKind::DateTime};
    case MYSQL_TYPE_GEOMETRY:
        return {FieldKind::Binary};
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return {field.charsetnr == kBinaryCharset ? FieldKind::Binary : FieldKind::Text};
    default:
        return {FieldKind::Text};
    }
}

double mariaFloatCell(const MariaColumn &column, double value)
{
    if (column.floatForm != MariaFloatForm::Fixed || !std::isfinite(value))
        return value;
    // What the server prints: every whole digit of the exact value and the
    // declared decimals, correctly rounded.
    char digits[400];
    const auto written = std::to_chars(digits, digits + sizeof digits, value,
                                       std::chars_format::fixed, int(column.decimals));
    return readBack(digits, written.ptr);
}

double mariaFloatCell(const MariaColumn &column, float value)
{
    if (column.floatForm != MariaFloatForm::Single || !std::isfinite(value))
        return mariaFloatCell(column, double(value));
    // The shortest digits that read back as this float, as a double: the
    // cell then prints exactly those digits (at most nine, well within the
    // fifteen a cell shows).
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return readBack(digits, written.ptr);
}

void mariaParseCell(Cell &cell, const MariaColumn &column, std::string_view value)
{
    cell.isNull = false;
    cell.kind = column.kind;
    if (!parseValue(cell, column, value)) {
        // A value outside the kind's range keeps the server's own words.
        cell = Cell{};
        cell.isNull = false;
        cell.kind = FieldKind::Text;
        cell.bytes = value;
    }
}
