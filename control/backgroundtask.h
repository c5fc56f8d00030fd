// The one shape of the window's background work: a statement's run, the
// grid's loading, a schema read and an export are each a BackgroundTask.
//
// A task does its work() once, on a thread of its own. It reports through two
// callbacks given to start(), both called on its thread and both meant only
// to hand the news over (post an event): `progressed` whenever there is
// something new to read from the task, `finished` once, last. cancel() asks
// the work to stop: a flag the work looks at where it may stop cleanly, and
// interruptWork() for an engine call that would not look at it soon. Cancel
// is never an exception: the work sees the flag and returns.
//
// The thread holds the task by a shared pointer, so the owner may let go of
// a task it no longer waits for (a connection attempt that cannot be
// interrupted): after abandon() no callback reaches the owner, and the task
// goes when its thread ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class BackgroundTask : public std::enable_shared_from_this<BackgroundTask>
{
public:
    virtual ~BackgroundTask();
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Starts work() on a thread of its own; once only. The task must be
    // owned by a std::shared_ptr.
    void start(std::function<void()> progressed, std::function<void()> finished);
    // Asks the work to stop; safe from any thread, any number of times. The
    // task still ends through `finished`.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // Blocks until work() has returned (at once when it never started).
    void wait();
    // For an owner that is done with the task: no callback is called after
    // abandon() returns; stop() abandons, cancels and waits.
    void abandon();
    void stop();

protected:
    BackgroundTask() = default;

    virtual void work() = 0;
    // Breaks off what work() waits for, called by cancel() (once) on the
    // cancelling thread. Nothing by default.
    virtual void interruptWork() {}

    void reportProgress();
    // Ends the task for its owner before work() has returned (a connection
    // attempt given up): `finished` is called now, and not again.
    void reportFinished();
    // The flag itself, for a loop that looks at it without a call.
    const std::atomic<bool> &cancelFlag() const { return m_cancelled; }

private:
    void run();

    std::atomic<bool> m_cancelled{false};
    // Guards the callbacks, so that abandon() is final, and the end of work.
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::function<void()> m_progressed;
    std::function<void()> m_finished;
    bool m_started = false;
    bool m_workDone = false;
    bool m_reportedFinished = false;
};
