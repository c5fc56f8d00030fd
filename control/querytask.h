// Running a statement on a thread of its own: connecting, running it and
// counting its records, the three steps that can take long, so that the
// window stays responsive and can stop them.
//
// stop() interrupts the engine (sqlite3_interrupt, PostgreSQL's cancel
// request). A connection attempt cannot be interrupted; it is abandoned: the
// run reports "stopped" at once and its thread ends on its own when the
// attempt does, dropping whatever it opened.
#pragma once

#include "query/connection.h"
#include "query/schema.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LoginPrompt;

class QueryTask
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
        std::unique_ptr<Cursor> cursor;     // standing on its first record
        std::unique_ptr<Cursor> gridCursor; // a clone, for the data grid's reader
        std::int64_t records = 0;
        // The tables and views after the run, read on the run's thread; when
        // reading them failed, `schemaProblem` says why.
        std::vector<SchemaTable> schema;
        std::string schemaProblem;
    };

    // Starts at once. `onDone` is called exactly once, on the run's thread or
    // (for a stop during the connection attempt) on the thread that called
    // stop(); it must only hand the news over (post an event), then the
    // caller takes the outcome. `prompt` (may be null) is asked for a login
    // on the run's thread, which keeps it alive as long as it needs it.
    // `kept` (may be null) is a connection to `database` kept from an earlier
    // run; the run uses it while it is alive instead of connecting again.
    QueryTask(std::string database, std::string statement, std::shared_ptr<LoginPrompt> prompt,
              std::unique_ptr<Connection> kept, std::function<void()> onDone);
    // Stops a run that is still going; its thread ends on its own.
    ~QueryTask();
    QueryTask(const QueryTask &) = delete;
    QueryTask &operator=(const QueryTask &) = delete;

    // Safe from any thread.
    void stop();
    // The result, once onDone was called; empty (Failed) before.
    Outcome take();

    struct State; // shared with the run's thread

private:
    std::shared_ptr<State> m_state;
};
