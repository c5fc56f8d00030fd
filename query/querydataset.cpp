// The query dataset: a statement, its connection and its open cursor.
#include "query/querydataset.h"

#include "query/connection.h"
#include "query/enginetable.h"
#include "query/keptcursor.h"
#include "query/queryerror.h"

QueryDataset::QueryDataset() = default;

QueryDataset::~QueryDataset()
{
    close();
}

void QueryDataset::setDatabase(const std::string &database)
{
    if (database != m_database)
        m_connection.reset();
    m_database = database;
}

void QueryDataset::setStatement(const std::string &statementText)
{
    // The text ends at its first NUL, as in the editor: the engines read a
    // statement as a C string and would never get past one.
    m_statement = statementText.substr(0, statementText.find('\0'));
}

Connection &QueryDataset::connection()
{
    if (m_connection && !m_connection->isAlive())
        m_connection.reset();
    if (!m_connection)
        m_connection = openConnection(m_database, m_prompt, m_settings);
    return *m_connection;
}

void QueryDataset::open()
{
    close();
    if (m_connection && !m_connection->keptAcrossRuns())
        m_connection.reset();
    std::unique_ptr<Cursor> cursor = connection().run(m_statement, m_reading);
    if (m_reading == ResultReading::Browse && !cursor->countsAhead()) {
        try {
            cursor = keepRows(*cursor);
        } catch (const QueryError &) {
            m_connection->endRun(RunEnd::RollBack);
            throw;
        }
    }
    m_cursor = std::move(cursor);
}

void QueryDataset::commit()
{
    endRun(RunEnd::Commit);
}

void QueryDataset::endRun(RunEnd end)
{
    if (m_connection)
        m_connection->endRun(end);
}

void QueryDataset::adopt(std::unique_ptr<Connection> connection, std::unique_ptr<Cursor> cursor)
{
    close();
    m_connection = std::move(connection);
    m_cursor = std::move(cursor);
}

std::unique_ptr<Connection> QueryDataset::takeKeptConnection()
{
    close();
    if (m_connection && !m_connection->keptAcrossRuns())
        m_connection.reset();
    return std::move(m_connection);
}

bool QueryDataset::keepsConnection() const
{
    return m_connection && m_connection->keptAcrossRuns();
}

void QueryDataset::interrupt()
{
    if (m_connection)
        m_connection->interrupt();
}

void QueryDataset::close()
{
    m_cursor.reset();
    if (m_connection)
        m_connection->endRun(RunEnd::RollBack);
}

void QueryDataset::disconnect()
{
    close();
    m_connection.reset();
}

std::vector<SchemaTable> QueryDataset::readSchema()
{
    return connection().readSchema();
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

std::vector<std::string> QueryDataset::databaseFiles() const
{
    // What the open connection knows (the file as the engine resolved it,
    // one attached by the statement) first, so that a clash is named so;
    // then what the string names, whichever the engine.
    std::vector<std::string> files =
        m_connection ? m_connection->files() : std::vector<std::string>();
    for (std::string &file : engineFor(m_database).files(m_database))
        files.push_back(std::move(file));
    return files;
}
