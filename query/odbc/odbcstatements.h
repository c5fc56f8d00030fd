// Splitting a statement text for a database reached through ODBC: by the
// rules of its own client where Zarno knows them (PostgreSQL's, MariaDB's
// and MySQL's, as the driver names the server), otherwise by standard SQL's
// quotes and comments.
#pragma once

#include <string_view>
#include <vector>

// `dbmsName` is what the driver reports as SQL_DBMS_NAME ("PostgreSQL",
// "MariaDB", "MySQL", "SQLite", "Microsoft SQL Server", ...).
std::vector<std::string_view> splitOdbcStatements(std::string_view text, std::string_view dbmsName);
