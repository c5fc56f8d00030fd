// The query dataset: the statement being run and its open result.
//
// The window owns one for the whole run; the batch exporter makes one. It
// behaves like a query component: set the database and statement, open,
// read, close. Reading while closed throws "Cannot perform this operation on
// a closed dataset" (field count alone answers 0).
#pragma once

#include "query/cursor.h"

#include <memory>
#include <string>

class Connection;
class LoginPrompt;

class QueryDataset
{
public:
    QueryDataset();
    ~QueryDataset();

    // Takes effect at the next open().
    void setDatabase(const std::string &database);
    const std::string &database() const { return m_database; }
    void setStatement(const std::string &statementText);
    const std::string &statement() const { return m_statement; }
    void setLoginPrompt(LoginPrompt *prompt) { m_prompt = prompt; }

    // Connects and runs the statement. On failure throws QueryError and the
    // dataset stays closed.
    void open();
    // Takes over a result that was opened elsewhere (see QueryRun, which
    // opens one on a thread of its own): `connection` and the `cursor` its
    // run gave, standing on its first record. Closes the previous result first.
    void adopt(std::unique_ptr<Connection> connection, std::unique_ptr<Cursor> cursor);
    // Closing a closed dataset does nothing.
    void close();
    // Asks the engine to stop whatever a cursor of this result is doing on
    // another thread (see Connection::interrupt); afterwards the result is
    // only good for closing.
    void interrupt();
    bool isOpen() const { return m_cursor != nullptr; }

    int fieldCount() const;
    const std::string &fieldName(int field) const;
    FieldKind fieldKind(int field) const;
    std::int64_t recordCount();
    void first();
    void next();
    bool eof() const;
    Cell cell(int field) const;

    // The cursor itself, for readers that go record by record (the writer).
    Cursor &cursor();
    // A second cursor over the same result (the data grid's).
    std::unique_ptr<Cursor> cloneCursor();

private:
    Cursor &openCursor() const;

    std::string m_database;
    std::string m_statement;
    LoginPrompt *m_prompt = nullptr;
    // Declared before the cursor: a cursor must die before its connection.
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Cursor> m_cursor;
};
