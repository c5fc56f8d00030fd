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
// declared kind: text that is no date in a DATE column stays text, a REAL
// in an INTEGER column is written as a floating-point number, a blob is
// always binary.
#include "query/sqlite/sqlitetypes.h"

#include "query/sqlite/isodatetime.h"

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

// "-123", "12.50", "+7": a plain decimal number with no exponent.
bool isPlainDecimal(std::string_view text)
{
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digit = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// The cell as its storage class says, whatever the declared kind.
Cell storedCell(sqlite3_value *value, int storage)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kindOfStorage(storage);
    switch (cell.kind) {
    case FieldKind::Integer:
        cell.integer = sqlite3_value_int64(value);
        break;
    case FieldKind::Float:
        cell.real = sqlite3_value_double(value);
        break;
    case FieldKind::Binary:
        cell.bytes = blobOf(value);
        break;
    default:
        cell.bytes = textOf(value);
    }
    return cell;
}

Cell dateCell(Cell cell, FieldKind kind)
{
    DateTimeParts when;
    bool hasTime = false;
    bool parsed = kind == FieldKind::Time ? parseIsoTime(cell.bytes, when)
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

Cell readSqliteCell(sqlite3_stmt *statement, int column, FieldKind kind, std::string &scratch)
{
    // One call into the statement, then the value's own readers, which skip
    // the statement's per-call checks: a cell is read many millions of times.
    sqlite3_value *value = sqlite3_column_value(statement, column);
    int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return {};
    if (storage == SQLITE_BLOB && kind != FieldKind::Text && kind != FieldKind::Memo)
        return storedCell(value, storage);

    Cell cell;
    cell.isNull = false;
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        cell.kind = storage == SQLITE_BLOB ? FieldKind::Binary : kind;
        cell.bytes = storage == SQLITE_BLOB ? blobOf(value) : textOf(value);
        return cell;
    case FieldKind::Binary:
        cell.kind = FieldKind::Binary;
        cell.bytes = blobOf(value);
        return cell;
    case FieldKind::Float:
    case FieldKind::Money:
        if (storage == SQLITE_TEXT)
            break;
        cell.kind = kind;
        cell.real = sqlite3_value_double(value);
        return cell;
    case FieldKind::Boolean:
        if (storage == SQLITE_TEXT) {
            std::string_view text = textOf(value);
            bool yes = text == "true" || text == "TRUE" || text == "True";
            bool no = text == "false" || text == "FALSE" || text == "False";
            if (!yes && !no)
                break;
            cell.kind = FieldKind::Boolean;
            cell.integer = yes;
            return cell;
        }
        cell.kind = FieldKind::Boolean;
        cell.integer = sqlite3_value_double(value) != 0;
        return cell;
    case FieldKind::Decimal:
        if (storage == SQLITE_INTEGER)
            break;
        if (storage == SQLITE_FLOAT) {
            const double real = sqlite3_value_double(value);
            // Infinity has no decimal digits: it reads as it does in a REAL column.
            if (!std::isfinite(real))
                break;
            // SQLite keeps a decimal as a double; its shortest exact form
            // holds every digit the database has.
            char digits[400];
            auto result =
                std::to_chars(digits, digits + sizeof digits, real, std::chars_format::fixed);
            scratch.assign(digits, result.ptr);
            cell.kind = FieldKind::Decimal;
            cell.bytes = scratch;
            return cell;
        }
        if (std::string_view text = textOf(value); isPlainDecimal(text)) {
            if (text.front() == '+')
                text.remove_prefix(1);
            cell.kind = FieldKind::Decimal;
            cell.bytes = text;
            return cell;
        }
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (storage != SQLITE_TEXT)
            break;
        return dateCell(storedCell(value, storage), kind);
    case FieldKind::Integer:
    case FieldKind::Unsigned:
    case FieldKind::Variant:
        break;
    }
    return storedCell(value, storage);
}
