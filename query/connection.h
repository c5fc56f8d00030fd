// A connection to one database, as named by the user's database string.
#pragma once

#include "query/cursor.h"
#include "query/schema.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LoginPrompt;

// How the result of a run is going to be read.
enum class ResultReading
{
    // By the window: its grid reads the result once into a row store, which
    // its Table page and export then read. A result the engine cannot count
    // ahead is kept whole as it is counted (Result::keepRows).
    Browse,
    // Read once from the first record to the last by the cursor the run
    // gives: the batch exporter, which keeps the rows while counting them
    // unless the engine counts ahead. An engine streams such a result;
    // clone() and a first() that would go back may throw. Such a result must have fields: a last statement that
    // the engine can tell gives none (CREATE, INSERT) is refused before it
    // runs, with kNoResultMessage, as a failure of the text; one it cannot
    // tell about runs, and the export refuses its result afterwards.
    OnePass,
};

// How the transaction of a run ends (Connection::endRun).
enum class RunEnd
{
    Commit,
    RollBack,
};

class Connection
{
public:
    virtual ~Connection() = default;

    // Runs the statement text, each statement exactly once. When it holds
    // several statements separated by semicolons, all but the last run for
    // their effect and the last one gives the result. A failure names the
    // statement that failed, and what the text did is undone.
    //
    // The text and its result stand in one transaction that stays open
    // until endRun(): what the text wrote is kept only once its result has
    // been taken whole (an export's file written, the grid's rows read). A
    // text that manages transactions itself (BEGIN, COMMIT) runs as written
    // from the first such statement on.
    virtual std::unique_ptr<Cursor> run(std::string_view statementText, ResultReading reading) = 0;

    // Ends the transaction the last run() left open. Commit keeps what the
    // text did (and ends a transaction the text began and left open); it
    // throws QueryError when the database refuses (a deferred constraint),
    // and the text is then undone. RollBack undoes the text as far as the
    // engine can (MariaDB keeps DDL and MyISAM tables) and never throws. The
    // run's cursors are not read afterwards, except rows kept already. Ending
    // a run that has ended does nothing; the next run() and closing the
    // connection roll back a run that was never ended.
    virtual void endRun(RunEnd end) = 0;

    // The files this connection reads or writes on this machine: each
    // database file (the main one and every attached one, as they stand
    // now) with its journal and write-ahead log, whether these exist or not.
    // Empty for a server. An export must never write over one of them.
    virtual std::vector<std::string> files() const { return {}; }

    // The tables and views the connection reaches, each with its columns,
    // sorted by schema and name. Leaves every open cursor as it was. Throws
    // QueryError.
    virtual std::vector<SchemaTable> readSchema() = 0;

    // True when the dataset keeps this connection for the next run. A server
    // connection is kept, so its login is asked for once; an SQLite file is
    // opened afresh for each run, which costs nothing and lets a text that
    // attaches a database run again.
    virtual bool keptAcrossRuns() const { return false; }

    // False once the engine knows the connection is gone (a server that
    // closed it); such a connection is opened again before the next use.
    virtual bool isAlive() { return true; }

    // Asks the engine to stop what it is doing on this connection (a
    // statement, a count, a fetch); the interrupted call then throws. Safe to
    // call from any thread while the connection lives, which is why it exists:
    // the window's Stop button calls it while a run works on another thread.
    // The connection is left for closing, not for further use.
    virtual void interrupt() = 0;
};

// What the user chose for connecting beyond the database string itself.
struct ConnectionSettings
{
    // Seconds a server may send nothing while a statement runs or its rows
    // are read before the run fails; 0 waits as long as the server takes (a
    // long statement sends nothing until its first row). A read timeout in
    // the database string wins.
    int readTimeout = 0;
    // Seconds a connect may wait for the server to answer; 0 takes the
    // engine's own bound (query/engine.h). A timeout in the database string wins.
    int connectTimeout = 0;
};

// Opens the database the string names:
//   ""                            the built-in demo database, read-only
//   postgresql://... postgres://  a PostgreSQL server (URI)
//   host=... dbname=... service=  a PostgreSQL server (libpq keywords)
//   mariadb://... mysql://...     a MariaDB or MySQL server
//   odbc:DSN=...;UID=...          any database with an ODBC driver (an ODBC
//                                 connection string after "odbc:")
//   anything else                 an existing SQLite file or a file: URI
// Schemes, and the odbc: prefix, are read in any case. An address of another scheme ("mysqlx://")
// throws QueryError saying Zarno does not read it.
// `prompt` may be null; then a server that wants a password is an error.
std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt,
                                           const ConnectionSettings &settings = {});

// Where the demo database lives: beside the executable (build folder) or in
// the installed tree's share/zarno/ (see base/programfiles.h).
std::string demoDatabasePath();
