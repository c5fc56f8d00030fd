// Running a statement in the background: connecting, running it and counting
// its records (keeping them, when the engine cannot count ahead without
// running the statement twice), the three steps that can take long, so that the window stays
// responsive and can stop them. The schema is read on the same thread, after
// the run (before it, for an engine that streams its result over the
// connection), also when the statement failed.
//
// cancel() interrupts the engine (sqlite3_interrupt, PostgreSQL's cancel
// request). A connection attempt cannot be interrupted; it is given up: the
// task reports "stopped" at once and its thread ends on its own when the
// attempt does, dropping whatever it opened.
#pragma once

#include "control/backgroundtask.h"
#include "query/connection.h"
#include "query/schema.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LoginPrompt;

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
        // Declared before the cursors: cursors must die before their connection.
        std::unique_ptr<Connection> connection;
        // Standing on its first record, for the data grid's loader: the
        // engine's, when it counts ahead, with the run's transaction open
        // until the loader has read the last row; else the rows kept while
        // counted, with the run ended (`runEnded`).
        std::unique_ptr<Cursor> cursor;
        bool runEnded = false;
        std::int64_t records = 0;
        // The tables and views after the run, also after a failed one that
        // got as far as the database; when reading them failed (or
        // connecting did), `schemaProblem` says why. `schemaKnown` is false
        // when neither was found out (a stopped run).
        bool schemaKnown = false;
        std::vector<SchemaTable> schema;
        std::string schemaProblem;
    };

    // `prompt` (may be null) is asked for a login on the task's thread, which
    // keeps it alive as long as it needs it. `kept` (may be null) is a
    // connection to `database` kept from an earlier run; the task uses it
    // while it is alive instead of connecting again.
    QueryTask(std::string database, std::string statement, std::shared_ptr<LoginPrompt> prompt,
              std::unique_ptr<Connection> kept);
    ~QueryTask() override;

    // The result, once `finished` was reported; empty (Failed) before.
    Outcome take();

private:
    void work() override;
    void interruptWork() override;
    // Connects, runs and reads the schema into `outcome`.
    void runStatement(Outcome &outcome);
    // After a failed run: the schema, or why there is none.
    void readSchemaAfterFailure(Outcome &outcome);

    const std::string m_database;
    const std::string m_statement;
    std::shared_ptr<LoginPrompt> m_prompt;
    std::unique_ptr<Connection> m_kept;

    std::mutex m_mutex;
    Connection *m_active = nullptr; // the connection working, for cancel()
    bool m_connecting = true;
    bool m_givenUp = false; // stopped while connecting: the outcome is reported
    Outcome m_outcome;
};
