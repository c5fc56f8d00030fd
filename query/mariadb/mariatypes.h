// How MariaDB and MySQL column types become the program's kinds of field, and
// how a value in the server's text form becomes a Cell.
#pragma once

#include "base/cell.h"

#include <string_view>

struct st_mysql_field;

// How a floating-point field's value becomes a cell's number.
enum class MariaFloatForm : unsigned char
{
    Double, // DOUBLE without declared decimals: the value itself
    Single, // FLOAT without declared decimals: its shortest single-precision digits
    Fixed,  // declared decimals (DOUBLE(10,2), FLOAT(10,3), expressions typed from
            // them): rounded to those decimals, as the server prints it
};

// A result column as the cells are read: its kind, whether its values are the
// raw bytes of a BIT column rather than text, and for a floating-point field
// the form of its numbers and the decimals it declares.
struct MariaColumn
{
    FieldKind kind = FieldKind::Text;
    bool bits = false;
    MariaFloatForm floatForm = MariaFloatForm::Double;
    unsigned char decimals = 0; // of a Fixed float
};

MariaColumn mariaColumn(const st_mysql_field &field);

// The number a cell of `column` holds for the value the binary protocol
// gave: rounded to a Fixed column's decimals, or the shortest digits of a
// Single column's single-precision value, so that both protocols give the
// same cell. Allocates nothing.
double mariaFloatCell(const MariaColumn &column, double value);
double mariaFloatCell(const MariaColumn &column, float value);

// Fills `cell`, a freshly made Cell, from the text `value` of a non-null value
// of `column`. The cell may point into `value`, which must outlive it. A value
// the kind cannot hold (zero dates, negative times, times of 24 hours or more)
// comes back as Text, in the server's own words.
void mariaParseCell(Cell &cell, const MariaColumn &column, std::string_view value);
