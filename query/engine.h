// One engine, as the rest of the program knows it: a row of the engine table
// (query/enginetable.h).
//
// What must hold whatever the engine (an export never writes over the
// database it reads, no password is shown or stored, no connect waits for
// ever) is kept by the code that reads these rows: openConnection(),
// redactedDatabase(), scrubbedMessage() and the export's clash check. A new
// engine gets all of it by filling in its row; it never calls back up into
// that code, and it is handed the string fit to show instead of making one.
#pragma once

#include "query/connection.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LoginPrompt;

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

// Everything an engine is given to open a database.
struct OpenRequest
{
    // The string as the engine reads it (Engine::engineForm()).
    std::string database;
    // The database string fit to show in a message or a login prompt: no
    // password, and not longer than a line.
    std::string shown;
    // Asks for a login; may be null, and then a server that wants a
    // password is an error.
    LoginPrompt *prompt = nullptr;
    // The user's choices, with connectTimeout always set (the string's own
    // timeout, where the engine reads one, wins over it).
    ConnectionSettings settings;
};

struct Engine
{
    // The engine's name as a person knows it ("PostgreSQL").
    const char *name;
    DatabaseKind kind;
    // A server: its connection is kept across runs, and a login may be asked for.
    bool server;
    // Seconds a connect may wait for an answer when the string says
    // nothing; 0 for an engine that reads files on this machine.
    int connectTimeout;

    // True when this engine reads `database`. The table is asked in its
    // order, after an existing file has been taken as an SQLite file.
    bool (*claims)(std::string_view database);
    // The string as the engine's open() reads it.
    std::string (*engineForm)(std::string_view database);
    // Opens the database; throws QueryError. A message may hold what the
    // engine's client library said: the caller scrubs it with scrub().
    std::unique_ptr<Connection> (*open)(const OpenRequest &request);
    // The string without any password, fit to show and to store; the
    // string kUnreadableDatabase when it cannot be read with certainty.
    std::string (*redact)(std::string_view database);
    // A message about `database` with whatever of the password it echoes
    // hidden.
    std::string (*scrub)(std::string_view message, std::string_view database);
    // True when the engine, reading `database`, finds a password in it.
    bool (*holdsPassword)(std::string_view database);
    // The files on this machine the database lives in (with journals and
    // logs, whether they exist or not), as far as the string tells before
    // connecting; an open connection may name more (Connection::files()).
    std::vector<std::string> (*files)(std::string_view database);
};

// Engine::files() for a server, whose files are no business of this machine's.
inline std::vector<std::string> noDatabaseFiles(std::string_view)
{
    return {};
}

inline constexpr const char *kUnreadableDatabase = "(unreadable database address)";
