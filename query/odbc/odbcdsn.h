// A data source's attributes as its driver sees them: those of the
// connection string, and for each key the string leaves out, the one its
// DSN has in odbc.ini (the user's, then the system's, as the driver manager
// and the drivers read them through unixODBC's odbcinst library).
#pragma once

#include "query/odbc/odbcstring.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The DSN a connection string names: DSN= when given; "DEFAULT" when it
// names neither a DSN nor a driver (the driver manager then reads that one);
// nothing when it names a driver or a file DSN only.
std::optional<std::string> odbcDataSourceName(std::string_view connectionString);

// The string's attributes in the order written, then those of its DSN whose
// keys (in any case) the string does not have. A DSN that odbc.ini does not
// hold adds nothing. Throws QueryError (a failure to connect) when the
// string names a DSN and the odbcinst library cannot be loaded: what the
// DSN holds is then unknown.
std::vector<OdbcAttribute> odbcEffectiveAttributes(std::string_view connectionString);

// The first value of `key` (any case) among `attributes`, or nothing.
std::optional<std::string> odbcAttribute(const std::vector<OdbcAttribute> &attributes,
                                         std::string_view key);
