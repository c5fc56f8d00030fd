// The ODBC engine: any database with an ODBC driver, through unixODBC's
// driver manager (libodbc), which reads odbc.ini and odbcinst.ini as isql
// does (ODBCSYSINI, ODBCINI, ~/.odbc.ini).
#pragma once

#include "query/engine.h"

// The request's database is "odbc:" and a connection string
// (query/odbc/odbcstring.h): "odbc:DSN=sales;UID=ann" or "odbc:Driver={...};Server=...".
std::unique_ptr<Connection> openOdbcConnection(const OpenRequest &request);
