// The database string: the one text by which the user names a database, in
// the window's database box, in settings.ini and on zarno-export's command
// line. This unit is the only place that decides which engine a string names
// and the only place that takes a password out of one.
#pragma once

#include <string>
#include <string_view>

// True when the string names a server (a postgresql:// or postgres:// URI,
// libpq's keyword form such as "host=db dbname=sales" or "service=sales", or
// a mariadb:// or mysql:// address) rather than an SQLite file.
bool isServerDatabase(std::string_view database);

// The string fit to show, log or store: whatever libpq would read as a
// password (or an SSL key password) is gone; so is a MariaDB address's
// password, in its user part or its options. A URI stays a URI when that can
// be done safely; otherwise the string is rebuilt in keyword form from what
// libpq itself parsed. A string libpq cannot parse comes back as
// kUnreadableDatabase, which holds nothing of the original. SQLite file names
// come back unchanged.
std::string redactedDatabase(std::string_view database);

inline constexpr const char *kUnreadableDatabase = "(unreadable database address)";

// True when the engine, reading `database`, finds no password in it.
bool holdsNoPassword(std::string_view database);

// libpq's message about connecting to `database`, fit to show: any quoted
// piece of it that comes from the part of the address redaction removes
// (libpq quotes the values it cannot use, a misplaced password among them)
// reads "(hidden)".
std::string scrubbedMessage(std::string_view message, std::string_view database);
