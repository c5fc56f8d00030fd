// A run's result and the end of its transaction.
#include "query/result.h"

#include "query/connection.h"
#include "query/keptcursor.h"

Result::Result(RunOf run, std::unique_ptr<Cursor> cursor, std::vector<std::string> databaseFiles)
    : m_run(std::move(run)), m_cursor(std::move(cursor)),
      m_databaseFiles(std::move(databaseFiles))
{
}

Result::~Result()
{
    // The engine's cursor goes first: it may still stand in the transaction.
    m_cursor.reset();
    rollBack();
}

bool Result::isLatestRun() const
{
    return !m_ended && m_run.latestRun->load() == m_run.run;
}

bool Result::keepRows(const std::atomic<bool> *stop)
{
    if (m_cursor->countsAhead())
        return true;
    std::unique_ptr<Cursor> kept = ::keepRows(*m_cursor, stop);
    if (!kept)
        return false;
    m_cursor = std::move(kept);
    return true;
}

void Result::commit()
{
    if (!isLatestRun())
        return;
    m_ended = true;
    m_run.connection->endRun(RunEnd::Commit);
}

void Result::rollBack() noexcept
{
    if (!isLatestRun())
        return;
    m_ended = true;
    m_run.connection->endRun(RunEnd::RollBack);
}

void Result::interrupt()
{
    m_run.connection->interrupt();
}
