// SQLite's column types and values as field kinds and cells.
//
// The declared type decides the kind, matched on words within it as SQLite's
// own type affinity does:
//
//   declared type contains              kind
//   BOOL                                Boolean
//   DATETIME, TIMESTAMP                 DateTime
//   DATE                                Date
//   TIME                                Time
//   MONEY                               Money
//   DECIMAL, NUMERIC                    Decimal (every digit kept)
//   CLOB, MEMO                          Memo (long text, written whole)
//   BLOB, BINARY, BYTEA                 Binary
//   INT                                 Integer (INTEGER, BIGINT, SMALLINT...)
//   REAL, DOUBLE, FLOAT                 Float
//   CHAR, TEXT, STRING                  Text (VARCHAR, NCHAR...)
//   nothing (expressions) or other      Variant: each value by its storage
//
// SQLite stores any value in any column, so the value may overrule the
// declared kind (sqlitestoredcell.h).
#include "query/sqlite/sqlitetypes.h"

#include "query/sqlite/isodatetime.h"
#include "query/sqlite/sqlitestoredcell.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

bool contains(const std::string &upper, const char *word)
{
    return upper.find(word) != std::string::npos;
}

std::string_view textOf(sqlite3_value *value)
{
    auto text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return {text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

std::string_view blobOf(sqlite3_value *value)
{
    auto blob = static_cast<const char *>(sqlite3_value_blob(value));
    return {blob ? blob : "", static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// A value as the engine holds it, read through its own readers, which skip
// the statement's per-call checks.
struct EngineValue
{
    sqlite3_value *value;
    int storageClass;

    int storage() const { return storageClass; }
    std::string_view text() const { return textOf(value); }
    std::string_view blob() const { return blobOf(value); }
    bool integer(std::int64_t &into) const
    {
        into = sqlite3_value_int64(value);
        return true;
    }
    bool real(double &into) const
    {
        into = sqlite3_value_double(value);
        return true;
    }
};

} // namespace

FieldKind kindOfStorage(int storage)
{
    switch (storage) {
    case SQLITE_INTEGER:
        return FieldKind::Integer;
    case SQLITE_FLOAT:
        return FieldKind::Float;
    case SQLITE_BLOB:
        return FieldKind::Binary;
    default:
        return FieldKind::Text;
    }
}

FieldKind kindFromDeclaredType(const char *declaredType)
{
    if (!declaredType || !*declaredType)
        return FieldKind::Variant;
    std::string upper(declaredType);
    for (char &c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (contains(upper, "BOOL"))
        return FieldKind::Boolean;
    if (contains(upper, "DATETIME") || contains(upper, "TIMESTAMP"))
        return FieldKind::DateTime;
    if (contains(upper, "DATE"))
        return FieldKind::Date;
    if (contains(upper, "TIME"))
        return FieldKind::Time;
    if (contains(upper, "MONEY"))
        return FieldKind::Money;
    if (contains(upper, "DECIMAL") || contains(upper, "NUMERIC"))
        return FieldKind::Decimal;
    if (contains(upper, "CLOB") || contains(upper, "MEMO"))
        return FieldKind::Memo;
    if (contains(upper, "BLOB") || contains(upper, "BINARY") || contains(upper, "BYTEA"))
        return FieldKind::Binary;
    if (contains(upper, "INT"))
        return FieldKind::Integer;
    if (contains(upper, "REAL") || contains(upper, "DOUB") || contains(upper, "FLOA"))
        return FieldKind::Float;
    if (contains(upper, "CHAR") || contains(upper, "TEXT") || contains(upper, "STRING"))
        return FieldKind::Text;
    return FieldKind::Variant;
}

std::string_view sqliteDecimalDigits(double real, std::string &scratch)
{
    char digits[400];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, real, std::chars_format::fixed);
    scratch.assign(digits, written.ptr);
    return scratch;
}

Cell sqliteDateCell(Cell cell, FieldKind kind)
{
    DateTimeParts when;
    bool hasTime = false;
    const bool parsed = kind == FieldKind::Time ? parseIsoTime(cell.bytes, when)
                                                : parseIsoDateTime(cell.bytes, when, hasTime);
    if (!parsed)
        return cell;
    cell.when = when;
    if (kind == FieldKind::Time)
        cell.kind = FieldKind::Time;
    else
        cell.kind = hasTime ? FieldKind::DateTime : FieldKind::Date;
    return cell;
}

Cell readSqliteCell(sqlite3_stmt *statement, int column, FieldKind kind, std::string &scratch)
{
    // One call into the statement, then the value's own readers: a cell is
    // read many millions of times.
    sqlite3_value *value = sqlite3_column_value(statement, column);
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return {};
    return typedSqliteCell(EngineValue{value, storage}, kind, scratch);
}
