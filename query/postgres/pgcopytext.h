// Reading one row of PostgreSQL's COPY text format.
//
// A row is its fields separated by tab characters and ended by a newline.
// Inside a field, tabs, newlines, carriage returns and backslashes always come
// escaped with a backslash, so a raw tab or newline is always a separator;
// "\N" alone is NULL.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Splits the row in `row` (`length` bytes, the newline included or not) into
// `fields` values, undoing the escapes in place. A NULL field becomes a null
// view (data() == nullptr). Returns false when the row does not hold exactly
// `fields` fields.
bool splitPgCopyRow(char *row, std::size_t length, int fields,
                    std::vector<std::string_view> &values);
