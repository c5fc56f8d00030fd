// The statement's run and how a stop reaches it.
#include "control/querytask.h"

#include "query/loginprompt.h"
#include "query/queryerror.h"
#include "query/session.h"

#include <QScopeGuard>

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

void readSchema(Session &session, QueryTask::Outcome &outcome)
{
    outcome.schemaKnown = true;
    try {
        outcome.schema = session.readSchema();
    } catch (const std::exception &e) {
        outcome.schemaProblem = e.what();
    }
}

} // namespace

QueryTask::QueryTask(std::shared_ptr<Session> session, std::string statement,
                     std::shared_ptr<LoginPrompt> prompt)
    : m_session(std::move(session)), m_statement(std::move(statement)),
      m_prompt(std::move(prompt))
{
}

QueryTask::~QueryTask() = default;

void QueryTask::runStatement(Outcome &outcome)
{
    // A server that dropped the kept connection gets a new one (which may ask
    // for the login again); a login given after Stop is not asked for.
    {
        std::unique_ptr<StoppablePrompt> stoppable;
        if (m_prompt)
            stoppable = std::make_unique<StoppablePrompt>(*m_prompt, cancelFlag());
        m_session->setLoginPrompt(stoppable.get());
        const auto restorePrompt = qScopeGuard([this] { m_session->setLoginPrompt(m_prompt.get()); });
        m_session->connect();
    }
    outcome.connected = true;
    {
        std::lock_guard lock(m_mutex);
        m_connecting = false;
        if (isCancelled())
            return;
        m_running = true;
    }
    std::unique_ptr<Result> result = m_session->run(m_statement, ResultReading::Browse);
    if (!result->cursor().countsAhead()) {
        // Counted as its rows are kept: the statement runs once, and the
        // run is over before the grid reads a row.
        if (!result->keepRows(&cancelFlag()))
            return; // stopped: the result goes, and the text is undone
        result->commit();
        outcome.runEnded = true;
    }
    outcome.records = result->cursor().recordCount();
    outcome.result = std::move(result);
    // After the run, which may have created or attached tables.
    readSchema(*m_session, outcome);
    outcome.status = Outcome::Opened;
}

void QueryTask::readSchemaAfterFailure(Outcome &outcome)
{
    if (outcome.schemaKnown || isCancelled())
        return;
    // No connection: what kept it from connecting (a refused login, a
    // server that is not there) is why there are no tables either.
    if (!outcome.connected) {
        outcome.schemaKnown = true;
        outcome.schemaProblem = outcome.message;
        return;
    }
    // The statement failed on a connection that works (the engine rolled
    // its text back): the tables are there to read.
    readSchema(*m_session, outcome);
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
        m_running = false;
        if (isCancelled())
            outcome.status = Outcome::Stopped;
        if (!m_givenUp)
            m_outcome = std::move(outcome);
    }
    // What nobody takes (a run given up) is dropped here, on this thread.
    outcome.result.reset();
}

void QueryTask::interruptWork()
{
    bool givenUp = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            m_session->interrupt();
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

bool QueryTask::givenUp()
{
    std::lock_guard lock(m_mutex);
    return m_givenUp;
}
