// ODBC connection strings, as the driver manager and the drivers read them:
// attributes KEY=value separated by ';', keys in any case, a value between
// braces ("PWD={a;b}}c}") holding ';' and with '}' doubled inside. The
// database string "odbc:DSN=sales;UID=ann" carries one after its prefix.
//
// This unit is the only place that reads a password out of one (PWD= or
// Password=, in any case) or puts one in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True for "odbc:..." in any case of the prefix.
bool hasOdbcPrefix(std::string_view database);

// The connection string the database string carries: what follows "odbc:".
std::string_view odbcConnectionString(std::string_view database);

struct OdbcAttribute
{
    std::string key;   // as written, trimmed
    std::string value; // without its braces, "}}" read as '}'
};

// The attributes in the order written. Pieces without '=' are skipped; an
// unclosed brace runs to the end of the string.
std::vector<OdbcAttribute> odbcAttributes(std::string_view connectionString);

// True for PWD and Password in any case: the keys a driver reads a password from.
bool isOdbcPasswordKey(std::string_view key);

// The connection string without its password attributes, the rest as written.
std::string odbcWithoutPassword(std::string_view connectionString);

// True when the connection string holds a password attribute (even empty).
bool odbcHoldsPassword(std::string_view connectionString);

// The user the connection string names (UID=, User=, Username= in any case),
// or nothing.
std::optional<std::string> odbcUser(std::string_view connectionString);

// The connection string with UID and PWD set to the login's, quoted in
// braces as needed; the other attributes as written. The result holds the
// password: it goes to the driver and nowhere else.
std::string odbcWithLogin(std::string_view connectionString, const std::string &user,
                          const std::string &password);
