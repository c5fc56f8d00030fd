// The statement's run and how a stop reaches it.
#include "control/querytask.h"

#include "query/keptcursor.h"
#include "query/loginprompt.h"
#include "query/queryerror.h"

#include <exception>

namespace {

// The caller's prompt, declined once the task is cancelled: a connection
// attempt that was given up must not ask anyone for a password when it gets
// through.
class StoppablePrompt : public LoginPrompt
{
public:
    StoppablePrompt(LoginPrompt &prompt, const std::atomic<bool> &cancelled)
        : m_prompt(prompt), m_cancelled(cancelled)
    {
    }
    std::optional<Login> askLogin(const std::string &database, const std::string &user) override
    {
        if (m_cancelled.load())
            return std::nullopt;
        return m_prompt.askLogin(database, user);
    }
    void loginFailed(const std::string &database) override { m_prompt.loginFailed(database); }

private:
    LoginPrompt &m_prompt;
    const std::atomic<bool> &m_cancelled;
};

void readSchema(Connection &connection, QueryTask::Outcome &outcome)
{
    outcome.schemaKnown = true;
    try {
        outcome.schema = connection.readSchema();
    } catch (const std::exception &e) {
        outcome.schemaProblem = e.what();
    }
}

} // namespace

QueryTask::QueryTask(std::string database, std::string statement,
                     std::shared_ptr<LoginPrompt> prompt, std::unique_ptr<Connection> kept)
    : m_database(std::move(database)), m_statement(std::move(statement)),
      m_prompt(std::move(prompt)), m_kept(std::move(kept))
{
}

QueryTask::~QueryTask() = default;

void QueryTask::runStatement(Outcome &outcome)
{
    // A server that dropped the kept connection gets a new one (which may ask
    // for the login again).
    std::unique_ptr<Connection> connection;
    if (m_kept && m_kept->isAlive())
        connection = std::move(m_kept);
    m_kept.reset();
    if (!connection) {
        std::unique_ptr<StoppablePrompt> stoppable;
        if (m_prompt)
            stoppable = std::make_unique<StoppablePrompt>(*m_prompt, cancelFlag());
        connection = openConnection(m_database, stoppable.get());
    }
    bool go;
    {
        std::lock_guard lock(m_mutex);
        m_connecting = false;
        go = !isCancelled();
        if (go)
            m_active = connection.get();
    }
    outcome.connection = std::move(connection);
    if (!go)
        return;
    // An engine that streams its one result over the connection cannot read
    // its catalog beside it: it reads it first.
    const bool schemaFirst = !outcome.connection->readsSchemaBesideResult();
    if (schemaFirst)
        readSchema(*outcome.connection, outcome);
    outcome.cursor = outcome.connection->run(m_statement, ResultReading::Browse);
    if (!outcome.cursor->countsAhead()) {
        // Counted as its rows are kept: the statement runs once, and the
        // run is over before the grid reads a row.
        try {
            outcome.cursor = keepRows(*outcome.cursor, &cancelFlag());
        } catch (const QueryError &) {
            outcome.connection->endRun(RunEnd::RollBack);
            throw;
        }
        if (!outcome.cursor) {
            outcome.connection->endRun(RunEnd::RollBack);
            return;
        }
        outcome.connection->endRun(RunEnd::Commit);
        outcome.runEnded = true;
    }
    outcome.records = outcome.cursor->recordCount();
    // After the run, which may have created or attached tables.
    if (!schemaFirst)
        readSchema(*outcome.connection, outcome);
    outcome.status = Outcome::Opened;
}

void QueryTask::readSchemaAfterFailure(Outcome &outcome)
{
    if (outcome.schemaKnown || isCancelled())
        return;
    // No connection: what kept it from connecting (a refused login, a
    // server that is not there) is why there are no tables either.
    if (!outcome.connection) {
        outcome.schemaKnown = true;
        outcome.schemaProblem = outcome.message;
        return;
    }
    // The statement failed on a connection that works (the engine rolled
    // its text back): the tables are there to read.
    readSchema(*outcome.connection, outcome);
}

void QueryTask::work()
{
    Outcome outcome;
    try {
        runStatement(outcome);
    } catch (const QueryError &e) {
        outcome.message = e.what();
        outcome.offset = e.offset();
    } catch (const std::exception &e) {
        outcome.message = e.what();
    }
    if (outcome.status == Outcome::Failed)
        readSchemaAfterFailure(outcome);
    {
        std::lock_guard lock(m_mutex);
        m_active = nullptr;
        if (isCancelled())
            outcome.status = Outcome::Stopped;
        if (!m_givenUp)
            m_outcome = std::move(outcome);
    }
    // What nobody takes (a run given up) is dropped here, on this thread,
    // cursors before their connection.
    outcome.cursor.reset();
    outcome.connection.reset();
}

void QueryTask::interruptWork()
{
    bool givenUp = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_active) {
            m_active->interrupt();
        } else if (m_connecting) {
            // No way to interrupt the attempt: give it up and say so now.
            m_givenUp = givenUp = true;
            m_outcome = Outcome();
            m_outcome.status = Outcome::Stopped;
        }
    }
    if (givenUp)
        reportFinished();
}

QueryTask::Outcome QueryTask::take()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_outcome);
}
