// Running a statement in the background: connecting, running it and counting
// its records (keeping them, when the engine cannot count ahead without
// running the statement twice), the three steps that can take long, so that
// the window stays responsive and can stop them. The schema is read on the
// same thread, after the run, also when the statement failed.
//
// cancel() interrupts the engine (sqlite3_interrupt, PostgreSQL's cancel
// request). A connection attempt cannot be interrupted; it is given up: the
// task reports "stopped" at once and its thread ends on its own when the
// attempt does, with the session, which the owner must not use again.
#pragma once

#include "control/backgroundtask.h"
#include "query/result.h"
#include "query/schema.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LoginPrompt;
class Session;

class QueryTask : public BackgroundTask
{
public:
    struct Outcome
    {
        enum Status
        {
            Opened,
            Failed,
            Stopped
        } status = Failed;
        std::string message; // the engine's, when Failed
        int offset = -1;     // where in the statement text it failed, in bytes
        // The run's result, when Opened. Its cursor stands on its first
        // record: the engine's, when it counts ahead, with the run's
        // transaction open until the grid's loader has read the last row;
        // else the rows kept while counted, with the run ended (`runEnded`).
        std::unique_ptr<Result> result;
        bool runEnded = false;
        bool connected = false; // the session connected (the run may still fail)
        std::int64_t records = 0;
        // The tables and views after the run, also after a failed one that
        // got as far as the database; when reading them failed (or
        // connecting did), `schemaProblem` says why. `schemaKnown` is false
        // when neither was found out (a stopped run).
        bool schemaKnown = false;
        std::vector<SchemaTable> schema;
        std::string schemaProblem;
    };

    // `session` is the task's alone until it has finished (and for good
    // once a connection attempt was given up, see givenUp()); it connects
    // to its database when it has no connection that serves the run.
    // `prompt` (may be null) is asked for a login on the task's thread, which
    // keeps it alive as long as it needs it.
    QueryTask(std::shared_ptr<Session> session, std::string statement,
              std::shared_ptr<LoginPrompt> prompt);
    ~QueryTask() override;

    // The result, once `finished` was reported; empty (Failed) before.
    Outcome take();
    // True when the task was stopped while connecting: its thread may still
    // be connecting the session, which is then the thread's alone.
    bool givenUp();

private:
    void work() override;
    void interruptWork() override;
    // Connects, runs and reads the schema into `outcome`.
    void runStatement(Outcome &outcome);
    // After a failed run: the schema, or why there is none.
    void readSchemaAfterFailure(Outcome &outcome);

    std::shared_ptr<Session> m_session;
    const std::string m_statement;
    std::shared_ptr<LoginPrompt> m_prompt;

    std::mutex m_mutex;
    bool m_running = false; // the session runs the statement: cancel() interrupts it
    bool m_connecting = true;
    bool m_givenUp = false; // stopped while connecting: the outcome is reported
    Outcome m_outcome;
};
