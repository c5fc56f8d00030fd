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
#include <vector>

class Connection;
class LoginPrompt;

class QueryDataset
{
public:
    QueryDataset();
    ~QueryDataset();

    // Takes effect at the next open(). The statement text is kept up to its
    // first NUL character.
    void setDatabase(const std::string &database);
    const std::string &database() const { return m_database; }
    void setStatement(const std::string &statementText);
    const std::string &statement() const { return m_statement; }
    void setLoginPrompt(LoginPrompt *prompt) { m_prompt = prompt; }

    // Connects and runs the statement. On failure throws QueryError and the
    // dataset stays closed.
    void open();
    // Closing a closed dataset does nothing.
    void close();
    bool isOpen() const { return m_cursor != nullptr; }

    int fieldCount() const;
    const std::string &fieldName(int field) const;
    FieldKind fieldKind(int field) const;
    std::int64_t recordCount();
    void first();
    void next();
    bool eof() const;
    Cell cell(int field) const;

    // The files the open connection reads (see Connection::files()); empty
    // while closed.
    std::vector<std::string> databaseFiles() const;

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
