// A value as the SQLite ODBC driver hands it out, read back into the cell the
// SQLite engine makes of the stored value.
//
// The driver keeps each value as SQLite's own text of it: an integer's
// digits ("-5"), a real's fifteen significant digits with a point ("2.5",
// "1.0e+20", "Inf"), a text as stored, a blob as "X'00FF'". Its conversions
// to the declared type lose what the engine keeps (a text in an INTEGER
// column becomes NULL, 1.5 becomes 1), so the text is read instead and the
// value's storage class told from it: what is written as an integer or a
// real is one, X'...' is a blob, anything else is text.
#pragma once

#include "base/cell.h"

#include <string>
#include <string_view>

// The cell for the driver's text `text` of a non-null value in a column of
// kind `declared` (kindFromDeclaredType). The cell points into `text` or
// `scratch` (a blob's bytes, a decimal's digits).
Cell sqliteDriverCell(FieldKind declared, std::string_view text, std::string &scratch);
