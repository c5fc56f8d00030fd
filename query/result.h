// The result of one run of a statement text: its fields, its rows through a
// cursor, and the run's transaction.
//
// The transaction stays open until the result is taken whole: commit() keeps
// what the text did, and a result that goes without it (a failed export, a
// Stop, a grid that did not read its last row) undoes it. A result keeps the
// connection it ran on alive for as long as it lives, and ends only its own
// run: once the session has run another text, ending this one does nothing.
// A result changes nothing of its session; it is read on one thread at a time.
#pragma once

#include "query/cursor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Connection;

class Result
{
public:
    // Which run of a connection a result belongs to, shared with its session.
    struct RunOf
    {
        std::shared_ptr<Connection> connection;
        std::shared_ptr<std::atomic<std::uint64_t>> latestRun;
        std::uint64_t run = 0;
    };

    // `cursor` stands on the first record; `databaseFiles` are the files on
    // this machine the result's database lives in (Session::databaseFiles).
    Result(RunOf run, std::unique_ptr<Cursor> cursor, std::vector<std::string> databaseFiles);
    ~Result();
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    int fieldCount() const { return m_cursor->fieldCount(); }
    // Rows the last statement inserted, changed or deleted; -1 when it is a
    // query or the engine does not say.
    std::int64_t changedRows() const { return m_cursor->changedRows(); }
    const std::vector<std::string> &databaseFiles() const { return m_databaseFiles; }

    // The result's cursor, for the one reader that goes record by record.
    Cursor &cursor() { return *m_cursor; }
    // A second cursor over the same rows, standing on the first. Throws
    // QueryError for a result the engine reads once (see keepRows()).
    std::unique_ptr<Cursor> cloneCursor() { return m_cursor->clone(); }
    // Reads the engine's rows once into a row store, unless the engine
    // counts them ahead (Cursor::countsAhead), so that they are counted and
    // read again without running the statement twice. False when `stop`
    // (may be null) turned true meanwhile: the cursor is then part read and
    // good only for rolling back. The run's transaction stays open. Throws
    // the cursor's QueryError.
    bool keepRows(const std::atomic<bool> *stop = nullptr);

    // Keeps what the text did (Connection::endRun). Throws QueryError when
    // the database refuses; the text is then undone.
    void commit();
    // Undoes what the text did now, rather than when the result goes.
    void rollBack() noexcept;
    // Asks the engine to stop what a cursor of this result is doing on
    // another thread (Connection::interrupt).
    void interrupt();

private:
    bool isLatestRun() const;

    RunOf m_run;
    std::unique_ptr<Cursor> m_cursor;
    std::vector<std::string> m_databaseFiles;
    bool m_ended = false;
};
