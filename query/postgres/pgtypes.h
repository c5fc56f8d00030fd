// How PostgreSQL's column types become the program's kinds of field, and how
// a value in the server's text form becomes a Cell.
#pragma once

#include "query/fieldkind.h"

#include <string>
#include <string_view>

// The kind for a column of type `typeOid` (PQftype).
FieldKind pgFieldKind(unsigned int typeOid);

// The settings the parsing below relies on, set at the start of each
// transaction (SET LOCAL).
extern const char *const kPgSessionSetup;

// Fills `cell`, a freshly made Cell, from the text `value` of a non-null value of a column of kind
// `kind`. `scratch` holds decoded bytes for Binary cells; the cell points into
// `value` or `scratch`, so both must outlive it. A value the kind cannot hold
// (infinity, BC dates, numeric NaN) comes back as Text.
void pgParseCell(Cell &cell, FieldKind kind, std::string_view value, std::string &scratch);
