// The query dataset: the statement being run and its open result.
//
// The window's workbench owns one for the whole run; the batch exporter
// makes one. It behaves like a query component: set the database and
// statement, open, read, close. Reading while closed throws "Cannot perform
// this operation on a closed dataset" (field count alone answers 0).
//
// A server connection outlives a close: it stays open across runs for as
// long as the database string is unchanged, so its login is asked for once,
// and what a run changed on it (temporary tables, session settings) is still
// there for the next run. An SQLite file is opened afresh for each run.
#pragma once

#include "query/connection.h"
#include "query/cursor.h"
#include "query/schema.h"

#include <memory>
#include <string>
#include <vector>

class Connection;
class LoginPrompt;

class QueryDataset
{
public:
    QueryDataset();
    ~QueryDataset();

    // Takes effect at the next open(). The statement text is kept up to its
    // first NUL character. A different database string drops the connection
    // (and with it any password typed for it); an open result stays readable
    // until close().
    void setDatabase(const std::string &database);
    const std::string &database() const { return m_database; }
    void setStatement(const std::string &statementText);
    const std::string &statement() const { return m_statement; }
    void setLoginPrompt(LoginPrompt *prompt) { m_prompt = prompt; }
    // How the next open()'s result is going to be read; Browse unless set.
    void setReading(ResultReading reading) { m_reading = reading; }
    // What connecting takes beyond the database string (a read timeout);
    // takes effect when the dataset next connects.
    void setConnectionSettings(const ConnectionSettings &settings) { m_settings = settings; }

    // Connects and runs the statement. On failure throws QueryError and the
    // dataset stays closed. The text's transaction stays open until
    // commit() or close(). A result to be browsed that the engine cannot
    // count ahead (Cursor::countsAhead) is kept whole as it opens, so that it
    // is counted and read again without running twice.
    void open();
    // Keeps what the text did: ends the run's transaction with a commit
    // (Connection::endRun). Throws QueryError when the database refuses. The
    // open cursor may be read on only when its rows are kept.
    void commit();
    // Ends the run's transaction (Connection::endRun) without touching the
    // open cursor; nothing without a connection.
    void endRun(RunEnd end);
    // Takes over a result that was opened elsewhere (see QueryTask, which
    // opens one on a thread of its own): `connection` and the `cursor` its
    // run gave, standing on its first record. Closes the previous result first.
    // `cursor` may be null: a run that failed hands back its connection alone,
    // so that a server's login is not asked for again.
    void adopt(std::unique_ptr<Connection> connection, std::unique_ptr<Cursor> cursor);
    // Closes the result and gives up the connection for a run elsewhere, when
    // it is one that is kept from run to run (a server's); null otherwise.
    std::unique_ptr<Connection> takeKeptConnection();
    // True while the dataset holds a connection that is kept across runs.
    bool keepsConnection() const;
    // Closing a closed dataset does nothing. The connection stays; a run
    // not committed is rolled back.
    void close();
    // Closes and drops the connection too.
    void disconnect();
    // Asks the engine to stop whatever a cursor of this result is doing on
    // another thread (see Connection::interrupt); afterwards the result is
    // only good for closing.
    void interrupt();

    // The tables and views of the database, with their columns, read on the
    // dataset's connection (connecting first, which may ask for a login). The
    // open result stays as it is. Throws QueryError.
    std::vector<SchemaTable> readSchema();
    bool isOpen() const { return m_cursor != nullptr; }
    // True while the dataset holds a connection (possibly one the server
    // has since dropped).
    bool isConnected() const { return m_connection != nullptr; }

    int fieldCount() const;
    const std::string &fieldName(int field) const;
    FieldKind fieldKind(int field) const;
    std::int64_t recordCount();
    // Rows the last statement inserted, changed or deleted; -1 when it is a
    // query or the engine does not say, or the dataset is closed.
    std::int64_t changedRows() const { return m_cursor ? m_cursor->changedRows() : -1; }
    void first();
    void next();
    bool eof() const;
    Cell cell(int field) const;

    // The files on this machine the database lives in: those its string
    // names (Engine::files()) and, while open, those the connection reads
    // (Connection::files()).
    std::vector<std::string> databaseFiles() const;

    // The cursor itself, for readers that go record by record (the writer).
    Cursor &cursor();
    // A second cursor over the same result (the data grid's).
    std::unique_ptr<Cursor> cloneCursor();

private:
    Cursor &openCursor() const;
    // The live connection for m_database, opened (again) when needed.
    Connection &connection();

    std::string m_database;
    std::string m_statement;
    LoginPrompt *m_prompt = nullptr;
    ResultReading m_reading = ResultReading::Browse;
    ConnectionSettings m_settings;
    // Declared before the cursor, which is destroyed first. (A cursor shares
    // its engine handle, so it may also outlive the connection that made it.)
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Cursor> m_cursor;
};
