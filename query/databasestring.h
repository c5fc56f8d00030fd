// The database string: the one text by which the user names a database, in
// the window's database box, in settings.ini and on zarno-export's command
// line. Each question about one is answered by the row of the engine table
// that reads it (query/enginetable.h), so that what holds here holds for
// every engine.
#pragma once

#include "query/engine.h"

#include <string>
#include <string_view>

DatabaseKind databaseKind(std::string_view database);

// True when the string names a server (a PostgreSQL, MariaDB or ODBC
// string) rather than an SQLite file: it is kept across runs, and a login
// may be asked for.
bool isServerDatabase(std::string_view database);

// The string as its engine reads it: a PostgreSQL or MariaDB address's scheme
// in lower case (libpq knows "postgresql://" only so), an odbc: string
// without its prefix, anything else as it is.
std::string engineDatabase(std::string_view database);

// The string fit to show, log or store: whatever its engine would read as a
// password is gone (query/postgres/pgredaction.h, mariaaddress.h,
// odbcstring.h); so is, whatever the engine, anything some other reader would
// take for one ("password=" or "pwd=" values, "user:password@",
// "user/password@"): a string that still holds one after its engine's
// redaction comes back as kUnreadableDatabase, which holds nothing of the
// original. The name of an SQLite file that exists comes back as it is.
std::string redactedDatabase(std::string_view database);

// redactedDatabase() cut to the length of a one-line message, for messages
// and login prompts.
std::string shownDatabase(std::string_view database);

// True when the engine, reading `database`, finds no password in it.
bool holdsNoPassword(std::string_view database);

// A message about connecting to `database`, fit to show: whatever of the
// string's password the engine's client library echoes reads "(hidden)".
std::string scrubbedMessage(std::string_view message, std::string_view database);
