// A session's connection, its runs and its schema reads.
#include "query/session.h"

#include "query/enginetable.h"
#include "query/queryerror.h"
#include "query/result.h"

Session::Session() = default;

Session::~Session() = default;

void Session::setDatabase(const std::string &database)
{
    if (database != m_database)
        disconnect();
    m_database = database;
}

void Session::connect()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connection && (!m_connection->isAlive() ||
                             (m_ranOnce && !m_connection->keptAcrossRuns())))
            m_connection.reset();
        if (m_connection)
            return;
    }
    std::shared_ptr<Connection> opened = openConnection(m_database, m_prompt, m_settings);
    std::lock_guard lock(m_mutex);
    m_connection = std::move(opened);
    m_runs = std::make_shared<std::atomic<std::uint64_t>>(0);
    m_ranOnce = false;
}

std::unique_ptr<Result> Session::run(const std::string &statementText, ResultReading reading)
{
    connect();
    m_ranOnce = true;
    // A result of an earlier run that is still about ends nothing from now on.
    const std::uint64_t run = ++*m_runs;
    std::unique_ptr<Cursor> cursor =
        m_connection->run(statementText.substr(0, statementText.find('\0')), reading);
    return std::make_unique<Result>(Result::RunOf{m_connection, m_runs, run}, std::move(cursor),
                                    databaseFiles());
}

std::vector<SchemaTable> Session::readSchema()
{
    {
        std::lock_guard lock(m_mutex);
        // A file's connection of the run before reads what that run left.
        if (m_connection && !m_connection->isAlive())
            m_connection.reset();
    }
    if (!m_connection)
        connect();
    return m_connection->readSchema();
}

std::vector<std::string> Session::databaseFiles() const
{
    // What the connection knows (the file as the engine resolved it, one
    // attached by the statement) first, so that a clash is named so; then
    // what the string names, whichever the engine.
    std::vector<std::string> files =
        m_connection ? m_connection->files() : std::vector<std::string>();
    for (std::string &file : engineFor(m_database).files(m_database))
        files.push_back(std::move(file));
    return files;
}

void Session::interrupt()
{
    std::lock_guard lock(m_mutex);
    if (m_connection)
        m_connection->interrupt();
}

bool Session::keepsConnection() const
{
    std::lock_guard lock(m_mutex);
    return m_connection && m_connection->keptAcrossRuns();
}

void Session::disconnect()
{
    std::lock_guard lock(m_mutex);
    m_connection.reset();
}
