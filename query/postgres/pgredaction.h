// Taking the password out of a PostgreSQL address, as libpq reads it.
//
// Redaction goes through libpq's own parser (PQconninfoParse), because any
// hand-written reading of URIs and keyword text differs from libpq's in some
// corner (percent-encoded keys, backslash escapes, "host==") and a password
// read differently is a password that survives into settings.ini.
#pragma once

#include <optional>
#include <string>

// `address` is a postgresql:// or postgres:// URI with its scheme in lower
// case, or libpq's keyword form; Zarno's own parameters (pgaddress.h) may
// stand in it.

// The address without whatever libpq would read as a password (or an SSL key
// password). A URI stays a URI when a plain cut gives exactly what libpq
// reads, less the secrets; otherwise the address is rebuilt in keyword form
// from what libpq parsed. nullopt when libpq cannot read it.
std::optional<std::string> redactedPgAddress(const std::string &address);

// True when libpq, reading `address`, finds no password in it; false too
// when it cannot read it.
bool pgAddressHoldsNoPassword(const std::string &address);
