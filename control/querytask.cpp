// The run's thread and the state it shares with whoever started it.
//
// The thread is detached and holds the state by a shared pointer, so it may
// outlive the QueryTask: a connection attempt to a server that does not answer
// runs until libpq gives up, and nobody has to wait for that.
#include "control/querytask.h"

#include "query/loginprompt.h"
#include "query/queryerror.h"

#include <exception>
#include <mutex>
#include <thread>

struct QueryTask::State
{
    std::mutex mutex;
    Connection *active = nullptr; // the connection working, for stop()
    bool connecting = true;
    bool stopped = false;
    bool reported = false;  // onDone has been called
    bool abandoned = false; // the QueryTask is gone: nobody takes the outcome
    Outcome outcome;
    std::function<void()> onDone;
};

namespace {

// The caller's prompt, declined once the run is stopped: a connection attempt
// that was given up must not ask anyone for a password when it gets through.
class StoppablePrompt : public LoginPrompt
{
public:
    StoppablePrompt(std::shared_ptr<LoginPrompt> prompt, std::shared_ptr<QueryTask::State> state)
        : m_prompt(std::move(prompt)), m_state(std::move(state))
    {
    }
    std::optional<Login> askLogin(const std::string &database, const std::string &user) override;

private:
    std::shared_ptr<LoginPrompt> m_prompt;
    std::shared_ptr<QueryTask::State> m_state;
};

void readSchema(Connection &connection, QueryTask::Outcome &outcome)
{
    try {
        outcome.schema = connection.readSchema();
    } catch (const std::exception &e) {
        outcome.schemaProblem = e.what();
    }
}

} // namespace

QueryTask::QueryTask(std::string database, std::string statement,
                     std::shared_ptr<LoginPrompt> prompt, std::unique_ptr<Connection> kept,
                     std::function<void()> onDone)
    : m_state(std::make_shared<State>())
{
    m_state->onDone = std::move(onDone);
    std::thread([state = m_state, database = std::move(database), statement = std::move(statement),
                 prompt, kept = std::move(kept)]() mutable {
        Outcome outcome;
        try {
            StoppablePrompt stoppable(prompt, state);
            // A server that dropped the kept connection gets a new one (which
            // may ask for the login again).
            std::unique_ptr<Connection> connection;
            if (kept && kept->isAlive())
                connection = std::move(kept);
            kept.reset();
            if (!connection)
                connection = openConnection(database, prompt ? &stoppable : nullptr);
            bool go;
            {
                std::lock_guard lock(state->mutex);
                state->connecting = false;
                go = !state->stopped;
                if (go)
                    state->active = connection.get();
            }
            outcome.connection = std::move(connection);
            if (go) {
                // An engine that streams its one result over the connection
                // cannot read its catalog beside it: it reads it first.
                const bool schemaFirst = !outcome.connection->readsSchemaBesideResult();
                if (schemaFirst)
                    readSchema(*outcome.connection, outcome);
                outcome.cursor = outcome.connection->run(statement, ResultReading::Browse);
                outcome.records = outcome.cursor->recordCount();
                outcome.gridCursor = outcome.cursor->clone();
                // After the run, which may have created or attached tables.
                if (!schemaFirst)
                    readSchema(*outcome.connection, outcome);
                outcome.status = Outcome::Opened;
            }
        } catch (const QueryError &e) {
            outcome.message = e.what();
            outcome.offset = e.offset();
        } catch (const std::exception &e) {
            outcome.message = e.what();
        }
        std::function<void()> report;
        {
            std::lock_guard lock(state->mutex);
            state->active = nullptr;
            if (state->stopped)
                outcome.status = Outcome::Stopped;
            if (!state->reported && !state->abandoned) {
                state->outcome = std::move(outcome);
                state->reported = true;
                report = state->onDone;
            }
        }
        // What nobody takes (an abandoned run) is dropped here, on this thread,
        // cursors before their connection.
        outcome.gridCursor.reset();
        outcome.cursor.reset();
        outcome.connection.reset();
        if (report)
            report();
    }).detach();
}

QueryTask::~QueryTask()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->abandoned = true;
        m_state->onDone = nullptr;
    }
    stop();
    // An outcome handed over but never taken goes with the last owner.
}

void QueryTask::stop()
{
    std::function<void()> report;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped || m_state->reported)
            return;
        m_state->stopped = true;
        if (m_state->active) {
            m_state->active->interrupt();
        } else if (m_state->connecting) {
            // No way to interrupt the attempt: give it up and say so now.
            m_state->outcome = Outcome();
            m_state->outcome.status = Outcome::Stopped;
            m_state->reported = true;
            report = m_state->onDone;
        }
    }
    if (report)
        report();
}

QueryTask::Outcome QueryTask::take()
{
    std::lock_guard lock(m_state->mutex);
    return std::move(m_state->outcome);
}

std::optional<Login> StoppablePrompt::askLogin(const std::string &database, const std::string &user)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped)
            return std::nullopt;
    }
    return m_prompt->askLogin(database, user);
}
