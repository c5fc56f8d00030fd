// The ODBC engine: any database with an ODBC driver, through unixODBC's
// driver manager (libodbc), which reads odbc.ini and odbcinst.ini as isql
// does (ODBCSYSINI, ODBCINI, ~/.odbc.ini).
#pragma once

#include "query/connection.h"

// `connectionString` is what follows "odbc:" in the database string
// (query/odbc/odbcstring.h): "DSN=sales;UID=ann" or "Driver={...};Server=...".
std::unique_ptr<Connection> openOdbcConnection(const std::string &connectionString,
                                               LoginPrompt *prompt,
                                               const ConnectionSettings &settings = {});
