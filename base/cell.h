// Kinds of field and the cell values a cursor hands out.
//
// A field's kind decides how its cells are written as text (see
// export/celltext.h). The mapping from an engine's column types to these kinds
// lives with each engine (query/sqlite/sqlitetypes.cpp, query/postgres/pgtypes.cpp,
// query/mariadb/mariatypes.cpp, query/odbc/odbctypes.cpp).
#pragma once

#include <cstdint>
#include <string_view>

enum class FieldKind : std::uint8_t
{
    Text,     // character string; cut at its first NUL
    Memo,     // long text (CLOB); written whole
    Integer,  // signed 64-bit
    Unsigned, // unsigned 64-bit, never read as signed
    Float,    // binary floating point
    Money,    // written as floating point
    Decimal,  // fixed point, every digit kept
    Boolean,
    Date,
    Time,
    DateTime,
    Binary,  // bytes; every byte comes back as one code unit
    Variant, // no declared kind: each cell carries its own
};

// A calendar date and a time of day. Fields that do not apply are zero.
struct DateTimeParts
{
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    // The fraction of `second` in millionths, where the engine gives one.
    // Only ISO text shows it; the regional layouts stop at whole seconds.
    int microsecond = 0;
};

// One cell of the current record, as a view: the text and bytes it points to
// stay valid until the cursor moves. `kind` is the cell's own kind, which for a
// Variant field follows the stored value.
struct Cell
{
    bool isNull = true;
    FieldKind kind = FieldKind::Text;
    std::int64_t integer = 0;        // Integer, Boolean (0 = false)
    std::uint64_t unsignedValue = 0; // Unsigned
    double real = 0;                 // Float, Money
    std::string_view bytes;          // Text, Memo, Binary; Decimal as "-123.4500"
    DateTimeParts when;              // Date, Time, DateTime
};
