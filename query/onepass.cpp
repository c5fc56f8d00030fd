// The checks of a one-pass cursor.
#include "query/onepass.h"

#include "query/queryerror.h"

#include <string>

void throwReadOnce()
{
    throw QueryError("This result is read once, from its first record to its last");
}

void checkAtFirstRecord(std::int64_t rowsRead, bool eof, std::int64_t count)
{
    // Standing on the first row (rowsRead 0 or 1) passes; a second row read, or the end reached in
    // a result that had rows, means first() would need rows already streamed away.
    if (rowsRead > 1 || (eof && count > 0))
        throwReadOnce();
}

void checkRowsAsCounted(std::int64_t rowsRead, std::int64_t count)
{
    if (rowsRead != count)
        throw QueryError("The database server sent " + std::to_string(rowsRead) +
                         " rows after counting " + std::to_string(count));
}
