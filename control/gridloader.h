// Loading a whole result into a RowStore in the background, so that the data
// grid can show any row while the rest is still being read.
//
// The loader owns the run's result and reads its cursor from the first record
// to the last, publishing rows in growing batches: the first
// ones at once, later ones in larger steps that cost less per row. It borrows
// the dataset's connection from the ConnectionLease one batch at a time, so
// that an export or a schema read can take it in between.
//
// Progress means more rows were published (read store().rowCount()); at the
// end, error() says why reading failed, if it did (a server that died
// mid-result), and the rows read before the failure are all published. A
// loader that was stopped reports nothing more.
#pragma once

#include "base/rowstore.h"
#include "control/backgroundtask.h"
#include "query/result.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

class ConnectionLease;

class GridLoader : public BackgroundTask
{
public:
    // Reads the cursor of `result` (standing on its first record) into a
    // row store in `folder`, once started, and then ends the run, with the
    // connection still borrowed: committed once every row is read, rolled
    // back when reading failed, so that a result that is only looked at
    // holds no transaction; a commit the database refuses is the loader's
    // error. `interrupt` stops the engine mid-call (Result::interrupt), for a
    // stop; it may be empty. Throws std::runtime_error when the row store cannot
    // be made.
    GridLoader(std::shared_ptr<Result> result, const std::string &folder,
               std::shared_ptr<ConnectionLease> lease, std::function<void()> interrupt);
    ~GridLoader() override;

    // The result's columns, as the cursor gave them.
    const std::vector<std::string> &fieldNames() const { return m_names; }
    const std::vector<FieldKind> &fieldKinds() const { return m_kinds; }

    // The rows read so far; read them on one thread only.
    RowStore &store() { return m_store; }
    // After `finished`: why reading stopped short; empty when every row was read.
    const std::string &error() const { return m_error; }
    // Waits until every row is read or reading has failed (true), or until
    // `stop` turns true (false); any thread. After true, the store holds
    // every row read, error() says what went wrong, and the run has ended.
    bool waitUntilRead(const std::atomic<bool> &stop);

    // Stops reading for good, waits for the thread and drops the result (a
    // run not ended is rolled back), so its connection may close
    // afterwards; the rows read stay.
    void stop();

private:
    void work() override;
    void interruptWork() override;
    // Reads one batch of at most `rows` records; false at the result's end.
    bool readBatch(std::int64_t rows);
    // After a failure: the whole rows read so far become readable.
    void publishRowsRead() noexcept;
    // Commits the run when every row was read, else rolls it back, and
    // drops the result.
    void endRun() noexcept;

    std::shared_ptr<Result> m_result; // dropped once every row is read
    Cursor *m_cursor = nullptr;       // the result's
    std::vector<std::string> m_names;
    std::vector<FieldKind> m_kinds;
    RowStore m_store;
    std::shared_ptr<ConnectionLease> m_lease;
    std::function<void()> m_interrupt;
    std::string m_error; // written by the thread before `finished`
    std::mutex m_readMutex;
    std::condition_variable m_readEnded;
    bool m_read = false; // every row read, or reading failed
};
