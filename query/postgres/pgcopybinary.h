// Reading PostgreSQL's binary COPY format.
//
// The server's binary form of a value costs it less to make than the text
// form (no number or date printing), and the program less to read. Each
// value decodes to the very Cell that its text form would parse to, so a
// file is the same whichever form its rows came in. Only the types named in
// pgBinaryCopyReads() are decoded; a result with any other type (a
// timestamptz, whose text depends on the session's time zone, say) is
// copied as text.
#pragma once

#include "base/cell.h"

#include <string>
#include <string_view>
#include <vector>

// True when values of type `typeOid` can be read in their binary form.
bool pgBinaryCopyReads(unsigned int typeOid);

// Takes the signature, flags and header extension off the front of `data`;
// false when `data` does not start with them.
bool takePgBinaryCopyHeader(std::string_view &data);

// Takes one row off the front of `data` into `values`, a null view for NULL.
// Returns 1 for a row, 0 for the trailer that ends the rows, and -1 when
// `data` does not hold a row of `fields` fields.
int takePgBinaryRow(std::string_view &data, int fields, std::vector<std::string_view> &values);

// Fills `cell`, a freshly made Cell, from the binary form `value` of a
// non-null value of type `typeOid`, as pgParseCell() does from its text
// form: a value the kind cannot hold (an infinity, a BC date, numeric NaN)
// comes back as Text in the server's words. The cell may point into `value`
// or `scratch`. A value that is not of the type's layout throws QueryError.
void pgDecodeBinaryCell(Cell &cell, unsigned int typeOid, std::string_view value,
                        std::string &scratch);
