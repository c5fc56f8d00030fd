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

// The attributes in the order written, read as unixODBC's driver manager
// reads them: blanks and ';' before a key skipped, the key trimmed; a value
// right after '=' that starts with '{' runs to the matching '}' (the next
// attribute starting right after it, ';' or not), any other to the next ';'.
// Pieces without '=' are skipped; an unclosed brace runs to the end of the
// string.
std::vector<OdbcAttribute> odbcAttributes(std::string_view connectionString);

// True for PWD and Password in any case: the keys a driver reads a password from.
bool isOdbcPasswordKey(std::string_view key);

// The connection string without its password attributes, the rest as written.
// Whatever follows a password's closing brace up to the next ';' goes with it
// ("PWD={a}b;" loses "b" too, and anything the driver manager reads there): a
// driver that reads on past the brace would take it for part of the password.
std::string odbcWithoutPassword(std::string_view connectionString);

// True when the connection string holds a password attribute (even empty).
bool odbcHoldsPassword(std::string_view connectionString);

// The user the connection string names (UID=, User=, Username= in any case;
// the first one, as the driver manager keeps the first of a key), or nothing.
std::optional<std::string> odbcUser(std::string_view connectionString);

// The connection string with UID and PWD set to the login's, quoted in
// braces as needed (a value holding ';', '{', '}', '=' or blanks at either
// end, its '}' doubled), after the other attributes as written and parted by
// ';'. Any UID, User, Username, PWD or Password is dropped first, even one
// without '=' ("PWD;", which the driver manager reads as an empty password);
// a brace the string leaves open is closed. The result holds the password:
// it goes to the driver and nowhere else.
std::string odbcWithLogin(std::string_view connectionString, const std::string &user,
                          const std::string &password);
