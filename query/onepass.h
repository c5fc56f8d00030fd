// What the engines' one-pass cursors share: a result streamed once from its
// first record to its last (ResultReading::OnePass), counted before its
// first row is read.
#pragma once

#include <cstdint>

// Throws QueryError: a one-pass cursor cannot go back (clone(), or first()
// once it has moved on).
[[noreturn]] void throwReadOnce();

// For first(): fine while the cursor stands on its first record (or the
// result is empty); throws as throwReadOnce() otherwise.
void checkAtFirstRecord(std::int64_t rowsRead, bool eof, std::int64_t count);

// After the last row: throws QueryError when more or fewer rows came than
// were counted, since the count already stands in the file's header.
void checkRowsAsCounted(std::int64_t rowsRead, std::int64_t count);
