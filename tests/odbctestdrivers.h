// Debian's ODBC drivers registered for one test program (tests/odbcdrivers.sh
// in a private ODBCSYSINI folder), and odbc: database strings that reach the
// run's private servers and SQLite files through them.
#pragma once

#include "mariatestserver.h"
#include "pgtestserver.h"

#include <QString>

#include <string>

namespace odbctest {

// Registers the drivers, and the DSNs zarno_pg and zarno_maria of the fixture
// servers (without their passwords), in `folder`, and points this process's
// unixODBC at it (ODBCSYSINI, and ODBCINI so the tester's ~/.odbc.ini stays
// out). Programs the test starts inherit it. False, with a warning, when the
// script fails.
bool useDrivers(const QString &folder);

// A connection string's value in braces, '}' doubled: any text is one value.
QString braced(const QString &value);

// "odbc:Driver={PostgreSQL Unicode};Server=...;PWD={...}" with psqlODBC
// reading through a cursor (UseDeclareFetch); `extra` ("BoolsAsChar=0") is
// appended.
std::string postgres(const pgtest::Server &server, const QString &extra = {});
// "odbc:Driver={MariaDB Unicode};Server=...;PWD={...}", streaming where the
// driver can (NO_CACHE with a forward-only cursor).
std::string mariadb(const mariatest::Server &server, const QString &extra = {});
// "odbc:Driver=SQLite3;Database=PATH"; PATH without ';'.
std::string sqlite(const QString &path);

} // namespace odbctest
