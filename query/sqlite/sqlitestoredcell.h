// The cell SQLite's stored value makes in a field of a declared kind, for
// both readers of SQLite values: the engine's own (sqlite3_value, read many
// millions of times) and the SQLite ODBC driver's text of a value
// (query/odbc/odbcsqlitevalue.cpp), which must give the same cells.
//
// SQLite stores any value in any column, so the value's storage class may
// overrule the declared kind: text that is no date in a DATE column stays
// text, a REAL in an INTEGER column is a floating-point number, a blob is
// always binary.
//
// A `Stored` value gives:
//   int storage() const                    SQLITE_INTEGER, SQLITE_FLOAT,
//                                          SQLITE_TEXT or SQLITE_BLOB
//   std::string_view text() const          its text
//   std::string_view blob() const          its bytes
//   bool integer(std::int64_t &) const     its number, false when it has
//   bool real(double &) const              none that fits
#pragma once

#include "base/cell.h"
#include "query/sqlite/sqlitetypes.h"
#include "query/valuetext.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// The digits of a REAL kept as a decimal: its shortest exact form, which
// holds every digit the database has. Points into `scratch`.
std::string_view sqliteDecimalDigits(double real, std::string &scratch);
// `cell`, a text, as the date, time or timestamp of a field of `kind` when it
// reads as one.
Cell sqliteDateCell(Cell cell, FieldKind kind);

// The cell as its storage class says, whatever the declared kind.
template <class Stored>
Cell storedSqliteCell(const Stored &value)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kindOfStorage(value.storage());
    switch (cell.kind) {
    case FieldKind::Integer:
        if (value.integer(cell.integer))
            return cell;
        break;
    case FieldKind::Float:
        if (value.real(cell.real))
            return cell;
        break;
    case FieldKind::Binary:
        cell.bytes = value.blob();
        return cell;
    default:
        break;
    }
    cell.kind = FieldKind::Text;
    cell.bytes = value.text();
    return cell;
}

// The cell of a non-null value in a field of kind `kind`. `scratch` holds
// the digits of a decimal made from a stored REAL.
template <class Stored>
Cell typedSqliteCell(const Stored &value, FieldKind kind, std::string &scratch)
{
    const int storage = value.storage();
    if (storage == SQLITE_BLOB && kind != FieldKind::Text && kind != FieldKind::Memo)
        return storedSqliteCell(value);

    Cell cell;
    cell.isNull = false;
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        cell.kind = storage == SQLITE_BLOB ? FieldKind::Binary : kind;
        cell.bytes = storage == SQLITE_BLOB ? value.blob() : value.text();
        return cell;
    case FieldKind::Binary:
        cell.kind = FieldKind::Binary;
        cell.bytes = value.blob();
        return cell;
    case FieldKind::Float:
    case FieldKind::Money:
        if (storage == SQLITE_TEXT || !value.real(cell.real))
            break;
        cell.kind = kind;
        return cell;
    case FieldKind::Boolean:
        if (storage == SQLITE_TEXT) {
            const std::string_view text = value.text();
            const bool yes = text == "true" || text == "TRUE" || text == "True";
            const bool no = text == "false" || text == "FALSE" || text == "False";
            if (!yes && !no)
                break;
            cell.kind = FieldKind::Boolean;
            cell.integer = yes;
            return cell;
        }
        if (double number = 0; value.real(number)) {
            cell.kind = FieldKind::Boolean;
            cell.integer = number != 0;
            return cell;
        }
        break;
    case FieldKind::Decimal:
        if (storage == SQLITE_INTEGER)
            break;
        if (storage == SQLITE_FLOAT) {
            double real = 0;
            // Infinity has no decimal digits: it reads as it does in a REAL column.
            if (!value.real(real) || !std::isfinite(real))
                break;
            cell.kind = FieldKind::Decimal;
            cell.bytes = sqliteDecimalDigits(real, scratch);
            return cell;
        }
        {
            std::string_view text = value.text();
            // Text may spell a decimal with '+' ("+7"); the cell holds its digits.
            if (text.starts_with('+') && !text.starts_with("+-"))
                text.remove_prefix(1);
            if (isPlainDecimal(text)) {
                cell.kind = FieldKind::Decimal;
                cell.bytes = text;
                return cell;
            }
        }
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (storage != SQLITE_TEXT)
            break;
        return sqliteDateCell(storedSqliteCell(value), kind);
    case FieldKind::Integer:
    case FieldKind::Unsigned:
    case FieldKind::Variant:
        break;
    }
    return storedSqliteCell(value);
}
