// How PostgreSQL's column types become the program's kinds of field, and how
// a value in the server's text form becomes a Cell.
#pragma once

#include "base/cell.h"

#include <string>
#include <string_view>

// Built-in type OIDs; they are fixed in the server's catalog (pg_type.dat).
enum PgType : unsigned int
{
    BoolOid = 16,
    ByteaOid = 17,
    CharOid = 18,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    JsonOid = 114,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    NumericOid = 1700,
    UuidOid = 2950,
    JsonbOid = 3802,
};

// The kind for a column of type `typeOid` (PQftype).
FieldKind pgFieldKind(unsigned int typeOid);

// The settings the parsing below relies on, set at the start of each
// transaction (SET LOCAL) and again before a text's last statement, which a
// statement before it may have changed.
extern const char *const kPgSessionSetup;
// A query that gives one row, 't' when every setting of kPgSessionSetup
// still holds.
extern const char *const kPgSessionSetupHolds;

// Fills `cell`, a freshly made Cell, from the text `value` of a non-null value of a column of kind
// `kind`. `scratch` holds decoded bytes for Binary cells; the cell points into
// `value` or `scratch`, so both must outlive it. A value the kind cannot hold
// (infinity, BC dates, numeric NaN) comes back as Text.
void pgParseCell(Cell &cell, FieldKind kind, std::string_view value, std::string &scratch);
