// Reading a database's tables and views in the background, so that a server
// that is slow to connect (or to answer) never holds the window.
//
// The task connects the session to `database` when it is not connected to it
// already (which may ask for a login) and reads the schema on the session's
// connection, taken from the lease, so that the grid's loader waits
// meanwhile. The connection stays with the session for the next run.
#pragma once

#include "control/backgroundtask.h"
#include "query/schema.h"

#include <memory>
#include <string>
#include <vector>

class ConnectionLease;
class LoginPrompt;
class Session;

class SchemaTask : public BackgroundTask
{
public:
    // `session` is the task's alone until it has finished; the task keeps it,
    // the lease and `prompt` (the session's, may be null) alive meanwhile.
    SchemaTask(std::shared_ptr<Session> session, std::shared_ptr<ConnectionLease> lease,
               std::shared_ptr<LoginPrompt> prompt, std::string database);
    ~SchemaTask() override;

    const std::string &database() const { return m_database; }
    // After `finished`: the tables, or why they could not be read.
    const std::vector<SchemaTable> &tables() const { return m_tables; }
    const std::string &problem() const { return m_problem; }

private:
    void work() override;

    std::shared_ptr<Session> m_session;
    std::shared_ptr<ConnectionLease> m_lease;
    std::shared_ptr<LoginPrompt> m_prompt;
    const std::string m_database;
    std::vector<SchemaTable> m_tables;
    std::string m_problem;
};
