// The tests' way of running a statement and reading its result: a Session
// and the Result of its last run behind the calls a test makes, one after the
// other (set the database and statement, open, read, close).
//
// A result read by browsing (the default) is kept as it opens when the
// engine cannot count it ahead, as the window does, so that it can be
// counted and read again. Its run stays open until commit(); close() and the
// next open() roll it back. Reading while closed throws "Cannot perform this
// operation on a closed dataset" (field count alone answers 0).
#pragma once

#include "query/connection.h"
#include "query/cursor.h"
#include "query/result.h"
#include "query/schema.h"
#include "query/session.h"

#include <memory>
#include <string>
#include <vector>

class LoginPrompt;

class TestDataset
{
public:
    void setDatabase(const std::string &database) { m_session.setDatabase(database); }
    const std::string &database() const { return m_session.database(); }
    void setStatement(const std::string &statementText) { m_statement = statementText; }
    void setLoginPrompt(LoginPrompt *prompt) { m_session.setLoginPrompt(prompt); }
    void setReading(ResultReading reading) { m_reading = reading; }
    void setConnectionSettings(const ConnectionSettings &settings)
    {
        m_session.setConnectionSettings(settings);
    }

    // Runs the statement; throws QueryError and stays closed on failure.
    void open();
    // Keeps what the text did (Result::commit).
    void commit();
    void close() { m_result.reset(); }
    void disconnect();
    void interrupt() { m_session.interrupt(); }
    std::vector<SchemaTable> readSchema() { return m_session.readSchema(); }
    bool isOpen() const { return m_result != nullptr; }

    int fieldCount() const { return m_result ? m_result->fieldCount() : 0; }
    const std::string &fieldName(int field) const { return cursor().fieldName(field); }
    FieldKind fieldKind(int field) const { return cursor().fieldKind(field); }
    std::int64_t recordCount() { return cursor().recordCount(); }
    std::int64_t changedRows() const { return m_result ? m_result->changedRows() : -1; }
    void first() { cursor().first(); }
    void next() { cursor().next(); }
    bool eof() const { return cursor().eof(); }
    Cell cell(int field) const { return cursor().cell(field); }
    std::vector<std::string> databaseFiles() const { return m_session.databaseFiles(); }

    Cursor &cursor() const { return result().cursor(); }
    std::unique_ptr<Cursor> cloneCursor() { return cursor().clone(); }
    // The open result; throws when closed.
    Result &result() const;
    // The open result, handed over (to a grid's loader): the dataset is closed.
    std::shared_ptr<Result> takeResult();
    Session &session() { return m_session; }

private:
    Session m_session;
    std::string m_statement;
    ResultReading m_reading = ResultReading::Browse;
    std::shared_ptr<Result> m_result;
};
