// The background writer: a small bounded queue between two threads.
#include "export/backgroundsink.h"

namespace {
// Bounded, so memory stays flat when the disk is slower than the formatting.
constexpr std::size_t kMaxQueued = 4;
} // namespace

BackgroundSink::BackgroundSink(Sink &target) : m_target(target), m_thread([this] { run(); }) {}

BackgroundSink::~BackgroundSink()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting m_stop with the queue cleared makes run() return at its next wait; a block
        // already handed to the target finishes first, since join() waits for it.
        m_stop = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundSink::rethrowFailure()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void BackgroundSink::write(const char *data, std::size_t size)
{
    std::unique_lock lock(m_mutex);
    // Blocks while four blocks wait; a failure ends the wait, and the rethrow reports it instead
    // of queuing.
    m_changed.wait(lock, [this] { return m_queue.size() < kMaxQueued || m_failure; });
    rethrowFailure();
    std::vector<char> block;
    // A spare block's capacity is reused, so assign() usually needs no new memory.
    if (!m_spare.empty()) {
        block = std::move(m_spare.back());
        m_spare.pop_back();
    }
    block.assign(data, data + size);
    m_queue.push_back(std::move(block));
    lock.unlock();
    m_changed.notify_all();
}

bool BackgroundSink::exchange(std::vector<char> &block, std::size_t size)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.size() < kMaxQueued || m_failure; });
    rethrowFailure();
    std::vector<char> spare;
    if (!m_spare.empty()) {
        spare = std::move(m_spare.back());
        m_spare.pop_back();
    }
    block.resize(size); // shrinking keeps the memory
    m_queue.push_back(std::move(block));
    // The caller gets a spare back, or an empty vector when none is free yet.
    block = std::move(spare);
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void BackgroundSink::finish()
{
    std::unique_lock lock(m_mutex);
    // m_busy covers the block run() took off the queue but is still writing; without it finish()
    // could return too early.
    m_changed.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_failure; });
    rethrowFailure();
}

void BackgroundSink::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::vector<char> block = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        m_busy = true;
        // The target is written unlocked, so write() and exchange() can queue meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_target.write(block.data(), block.size());
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_busy = false;
        m_spare.push_back(std::move(block));
        if (failure) {
            m_failure = failure;
            // Queued blocks after a failed one are dropped.
            m_queue.clear();
        }
        m_changed.notify_all();
        if (m_failure) {
            // The thread then stays parked until the destructor stops it.
            m_changed.wait(lock, [this] { return m_stop; });
            return;
        }
    }
}
