// Who may use the session's connection now. An engine connection serves one
// thread at a time, and two pieces of background work share the session's:
// the grid's loader reads its rows in batches, while a schema read needs the
// connection for the whole of its work. (An export reads the grid's rows and
// needs no connection.)
//
// The loader borrows the connection for one batch at a time (borrow(), then
// giveBack()); anyone else takes it with take(), which waits until the
// loader is between two batches and holds it back until the Hold ends. The
// controller owns the lease and hands it to each task it starts, so no task
// has to know which others share the connection.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class ConnectionLease
{
public:
    // The connection, held for as long as this lives.
    class Hold
    {
    public:
        explicit Hold(ConnectionLease *lease) : m_lease(lease) {}
        Hold(Hold &&other) noexcept : m_lease(other.m_lease) { other.m_lease = nullptr; }
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        Hold &operator=(Hold &&) = delete;

    private:
        ConnectionLease *m_lease;
    };

    // Blocks until the batch borrowing the connection (if any) and any
    // earlier Hold are over, then holds it; call it on the thread that is
    // going to use the connection.
    Hold take();

    // For the grid's loader, before each batch: waits while someone holds
    // the connection; false (and nothing borrowed) once `stop` is set.
    bool borrow(const std::atomic<bool> &stop);
    void giveBack();
    // Wakes a loader waiting in borrow(), after its stop flag was set.
    void wake();
    // Calls `interrupt` when a batch is borrowing the connection, so that a
    // stop breaks off the batch's engine call but never someone else's.
    void interruptBorrower(const std::function<void()> &interrupt);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_claims = 0;        // take()s not yet ended, waiting ones included
    bool m_held = false;     // a Hold has the connection
    bool m_borrowed = false; // a batch uses the connection
};
