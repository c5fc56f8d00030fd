// The database string: the one text by which the user names a database, in
// the window's database box, in settings.ini and on zarno-export's command
// line. This unit decides which engine a string names (openConnection only
// follows its answer) and is the only place that takes a password out of one.
#pragma once

#include <string>
#include <string_view>

// What a database string names. Schemes, and the odbc: prefix, are read
// whatever their case ("POSTGRESQL://", "MariaDB://", "ODBC:"). An existing
// file is a file whatever its name looks like ("odbc:x", "a=b.db").
enum class DatabaseKind
{
    SqliteFile, // "", a file name (a colon in it or not), a file: URI
    Postgres,   // a postgresql:// or postgres:// URI, or libpq's keyword form
    MariaDb,    // a mariadb:// or mysql:// address
    Odbc,       // "odbc:" and an ODBC connection string ("odbc:DSN=sales;UID=ann")
    Unknown,    // an address of another scheme ("mysqlx://", "jdbc:postgresql://")
};
DatabaseKind databaseKind(std::string_view database);

// True when the string names a server (a postgresql:// or postgres:// URI,
// libpq's keyword form such as "host=db dbname=sales" or "service=sales", or
// a mariadb:// or mysql:// address, an odbc: connection string) rather than an
// SQLite file: it is kept across runs, and a login may be asked for.
bool isServerDatabase(std::string_view database);

// The scheme of an address, as written and with its "://" ("mysqlx://",
// "jdbc:postgresql://"); empty for a string that is no such address.
std::string_view addressScheme(std::string_view database);

// The string as its engine reads it: a PostgreSQL or MariaDB address's scheme
// in lower case (libpq knows "postgresql://" only so), anything else (an
// odbc: string too) as it is.
std::string engineDatabase(std::string_view database);

// The string fit to show, log or store: whatever libpq would read as a
// password (or an SSL key password) is gone; so is a MariaDB address's
// password, in its user part or its options. A URI stays a URI when that can
// be done safely; otherwise the string is rebuilt in keyword form from what
// libpq itself parsed. A string libpq cannot parse comes back as
// kUnreadableDatabase, which holds nothing of the original. The scheme of a
// PostgreSQL or MariaDB address comes back in lower case. An address of any
// other scheme, and a file: URI, lose the password of their user part
// ("scheme://user:password@") and their password parameters and keep the
// rest. An odbc: string comes back as "odbc:" and its connection string
// without its password attributes (query/odbc/odbcstring.h). Other SQLite
// file names come back unchanged.
std::string redactedDatabase(std::string_view database);

inline constexpr const char *kUnreadableDatabase = "(unreadable database address)";

// True when the engine, reading `database`, finds no password in it.
bool holdsNoPassword(std::string_view database);

// libpq's message about connecting to `database`, fit to show: any quoted
// piece of it that comes from the part of the address redaction removes
// (libpq quotes the values it cannot use, a misplaced password among them)
// reads "(hidden)". For an odbc: string, the driver's or the driver
// manager's message: so do the value of any password attribute it echoes
// ("PWD=..."), and each password of the string where it stands as a word.
std::string scrubbedMessage(std::string_view message, std::string_view database);
