// A session: the connection a program keeps to one database, and its login.
//
// Both programs run statements and read schemas through a session: the batch
// exporter's lives for one run, the window's for as long as the database
// string stays the same. A server connection outlives a run, so its login is
// asked for once, and what a run changed on it (temporary tables, session
// settings) is still there for the next run; an SQLite file is opened afresh
// for each run, which costs nothing and lets a text that attaches a database
// run again. A session is used by one thread at a time; only interrupt() may
// come from another.
#pragma once

#include "query/connection.h"
#include "query/schema.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LoginPrompt;
class Result;

class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Takes effect at the next connect. A different database string drops
    // the connection, and with it any password typed for it; results of
    // earlier runs stay readable.
    void setDatabase(const std::string &database);
    const std::string &database() const { return m_database; }
    // Where a login is asked (may be null: a server that wants a password
    // is then an error).
    void setLoginPrompt(LoginPrompt *prompt) { m_prompt = prompt; }
    // What connecting takes beyond the database string (a read timeout);
    // takes effect when the session next connects.
    void setConnectionSettings(const ConnectionSettings &settings) { m_settings = settings; }

    // Connects when the session holds no connection that can serve the
    // next run: none yet, an SQLite file's of the run before, or a server's
    // that the server has dropped. May ask for a login. Throws QueryError. A
    // run connects by itself; this is for a caller that tells connecting,
    // which cannot be interrupted, from running.
    void connect();
    // Connects when needed and runs the statement text, up to its first NUL
    // (the engines read a statement as a C string), each statement once.
    // The result holds the run's transaction open until it is committed or
    // goes. Throws QueryError, with what the text did undone.
    std::unique_ptr<Result> run(const std::string &statementText, ResultReading reading);
    // The tables and views of the database, with their columns, read on the
    // session's connection (connecting first). Throws QueryError.
    std::vector<SchemaTable> readSchema();

    // The files on this machine the database lives in: those its string
    // names (Engine::files) and those the connection reads now
    // (Connection::files), which an export must never write over.
    std::vector<std::string> databaseFiles() const;

    // Asks the engine to stop whatever the connection is doing on another
    // thread (Connection::interrupt); afterwards the connection is only good
    // for closing, and the next run connects again. Safe from any thread.
    void interrupt();
    // True while the session holds a connection that is kept across runs.
    bool keepsConnection() const;
    // Drops the connection, and with it any login kept.
    void disconnect();

private:
    std::string m_database;
    LoginPrompt *m_prompt = nullptr;
    ConnectionSettings m_settings;
    // Guards m_connection for interrupt(), the one call from another thread.
    mutable std::mutex m_mutex;
    std::shared_ptr<Connection> m_connection;
    // How many runs the connection has had: a result ends only its own run.
    std::shared_ptr<std::atomic<std::uint64_t>> m_runs;
    bool m_ranOnce = false; // the connection served a run already
};
