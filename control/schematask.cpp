// The schema read's work.
#include "control/schematask.h"

#include "control/connectionlease.h"
#include "query/session.h"

#include <exception>

SchemaTask::SchemaTask(std::shared_ptr<Session> session, std::shared_ptr<ConnectionLease> lease,
                       std::shared_ptr<LoginPrompt> prompt, std::string database)
    : m_session(std::move(session)), m_lease(std::move(lease)), m_prompt(std::move(prompt)),
      m_database(std::move(database))
{
}

SchemaTask::~SchemaTask() = default;

void SchemaTask::work()
{
    try {
        // The session may be connected to the database of the result on
        // show (typed, run, then confirmed): the grid's loader works on that
        // connection, and changing or using it waits for the loader's batch.
        const ConnectionLease::Hold hold = m_lease->take();
        m_session->setDatabase(m_database);
        m_tables = m_session->readSchema();
    } catch (const std::exception &e) {
        m_problem = e.what();
    }
}
