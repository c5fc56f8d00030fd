// The query dataset: a statement, its connection and its open cursor.
#include "query/querydataset.h"

#include "query/connection.h"
#include "query/queryerror.h"

QueryDataset::QueryDataset() = default;

QueryDataset::~QueryDataset()
{
    close();
}

void QueryDataset::setDatabase(const std::string &database)
{
    m_database = database;
}

void QueryDataset::setStatement(const std::string &statementText)
{
    m_statement = statementText;
}

void QueryDataset::open()
{
    close();
    // A fresh connection per run: what one run's statements changed on the
    // connection (attached databases, temporary tables) does not leak into
    // the next.
    try {
        m_connection = openConnection(m_database, m_prompt);
        m_cursor = m_connection->run(m_statement);
    } catch (...) {
        close();
        throw;
    }
}

void QueryDataset::adopt(std::unique_ptr<Connection> connection, std::unique_ptr<Cursor> cursor)
{
    close();
    m_connection = std::move(connection);
    m_cursor = std::move(cursor);
}

void QueryDataset::interrupt()
{
    if (m_connection)
        m_connection->interrupt();
}

void QueryDataset::close()
{
    m_cursor.reset();
    m_connection.reset();
}

Cursor &QueryDataset::openCursor() const
{
    if (!m_cursor)
        throw QueryError(kClosedDatasetMessage);
    return *m_cursor;
}

int QueryDataset::fieldCount() const
{
    return m_cursor ? m_cursor->fieldCount() : 0;
}

const std::string &QueryDataset::fieldName(int field) const
{
    return openCursor().fieldName(field);
}

FieldKind QueryDataset::fieldKind(int field) const
{
    return openCursor().fieldKind(field);
}

std::int64_t QueryDataset::recordCount()
{
    return openCursor().recordCount();
}

void QueryDataset::first()
{
    openCursor().first();
}

void QueryDataset::next()
{
    openCursor().next();
}

bool QueryDataset::eof() const
{
    return openCursor().eof();
}

Cell QueryDataset::cell(int field) const
{
    return openCursor().cell(field);
}

Cursor &QueryDataset::cursor()
{
    return openCursor();
}

std::unique_ptr<Cursor> QueryDataset::cloneCursor()
{
    return openCursor().clone();
}
