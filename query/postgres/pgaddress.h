// The parameters of a PostgreSQL address that are Zarno's own, not libpq's.
//
// libpq refuses a keyword it does not know, so these are taken out of the
// address before libpq reads it:
//
//   read_timeout=SECONDS   give up when the server sends nothing for this
//                          long while a statement runs or its rows are read
//
// They may stand wherever libpq's own parameters do: as a URI parameter
// (postgresql://host/db?read_timeout=30) or as a keyword=value pair
// (host=db read_timeout=30).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct PgOwnParameters
{
    std::string libpqDatabase;      // the address with the parameters below taken out
    std::optional<int> readTimeout; // seconds; 0 waits as long as the server takes
};

// Splits `database` (a postgresql:// URI or keyword text). Throws QueryError
// when read_timeout is not a whole number of seconds.
PgOwnParameters takePgOwnParameters(std::string_view database);
