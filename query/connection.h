// A connection to one database, as named by the user's database string.
#pragma once

#include "query/cursor.h"

#include <memory>
#include <string>
#include <string_view>

class LoginPrompt;

class Connection
{
public:
    virtual ~Connection() = default;

    // Runs the statement text. When it holds several statements separated by
    // semicolons, all but the last run once for their effect and the last one
    // gives the result. A failure names the statement that failed.
    virtual std::unique_ptr<Cursor> run(std::string_view statementText) = 0;

    // Asks the engine to stop what it is doing on this connection (a
    // statement, a count, a fetch); the interrupted call then throws. Safe to
    // call from any thread while the connection lives, which is why it exists:
    // the window's Stop button calls it while a run works on another thread.
    // The connection is left for closing, not for further use.
    virtual void interrupt() = 0;
};

// Opens the database the string names:
//   ""                            the built-in demo database, read-only
//   postgresql://... postgres://  a PostgreSQL server (URI)
//   host=... dbname=... service=  a PostgreSQL server (libpq keywords)
//   anything else                 an existing SQLite file or a file: URI
// `prompt` may be null; then a server that wants a password is an error.
std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt);

// Where the demo database lives: beside the executable (build folder) or in
// the installed tree's share/zarno/ (see settings/programfiles.h).
std::string demoDatabasePath();
