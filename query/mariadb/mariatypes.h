// How MariaDB and MySQL column types become the program's kinds of field, and
// how a value in the server's text form becomes a Cell.
#pragma once

#include "base/cell.h"

#include <string_view>

struct st_mysql_field;

// A result column as the cells are read: its kind, and whether its values are
// the raw bytes of a BIT column rather than text.
struct MariaColumn
{
    FieldKind kind = FieldKind::Text;
    bool bits = false;
};

MariaColumn mariaColumn(const st_mysql_field &field);

// Whether a field's values are read in the binary protocol (the batch
// exporter's), as the same cells as from their text. FLOAT, TIME, BIT, YEAR,
// GEOMETRY and MySQL's JSON are not: their text is the server's own rounding
// and spelling, which only the text protocol gives.
bool mariaReadsInBinary(const st_mysql_field &field);

// Fills `cell`, a freshly made Cell, from the text `value` of a non-null value
// of `column`. The cell may point into `value`, which must outlive it. A value
// the kind cannot hold (zero dates, negative times, times of 24 hours or more)
// comes back as Text, in the server's own words.
void mariaParseCell(Cell &cell, const MariaColumn &column, std::string_view value);
