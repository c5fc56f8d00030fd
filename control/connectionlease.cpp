// The handshake between the grid's loader and whoever takes the connection.
#include "control/connectionlease.h"

ConnectionLease::Hold::~Hold()
{
    if (!m_lease)
        return;
    {
        std::lock_guard lock(m_lease->m_mutex);
        --m_lease->m_claims;
        m_lease->m_held = false;
    }
    m_lease->m_changed.notify_all();
}

ConnectionLease::Hold ConnectionLease::take()
{
    std::unique_lock lock(m_mutex);
    // Counted at once, so that the loader does not start another batch
    // meanwhile.
    ++m_claims;
    m_changed.wait(lock, [this] { return !m_borrowed && !m_held; });
    m_held = true;
    return Hold(this);
}

bool ConnectionLease::borrow(const std::atomic<bool> &stop)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, &stop] { return m_claims == 0 || stop.load(); });
    if (stop.load())
        return false;
    m_borrowed = true;
    return true;
}

void ConnectionLease::giveBack()
{
    {
        std::lock_guard lock(m_mutex);
        m_borrowed = false;
    }
    m_changed.notify_all();
}

void ConnectionLease::wake()
{
    // Taking the lock orders the wake-up after the waiter's look at the flag.
    {
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

void ConnectionLease::interruptBorrower(const std::function<void()> &interrupt)
{
    std::lock_guard lock(m_mutex);
    if (m_borrowed && interrupt)
        interrupt();
}
