// A task's thread and its reports.
#include "control/backgroundtask.h"

#include <thread>

BackgroundTask::~BackgroundTask() = default;

void BackgroundTask::start(std::function<void()> progressed, std::function<void()> finished)
{
    {
        std::lock_guard lock(m_mutex);
        m_progressed = std::move(progressed);
        m_finished = std::move(finished);
        m_started = true;
    }
    // Detached: the thread keeps the task alive, so nobody has to wait for
    // work that cannot be broken off.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void BackgroundTask::run()
{
    work();
    std::function<void()> finished;
    {
        std::lock_guard lock(m_mutex);
        m_workDone = true;
        if (!m_reportedFinished) {
            m_reportedFinished = true;
            finished = m_finished;
        }
        m_progressed = nullptr;
        m_finished = nullptr;
        // Posting the news while holding the lock keeps abandon() final.
        if (finished)
            finished();
    }
    m_ended.notify_all();
}

void BackgroundTask::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    interruptWork();
}

void BackgroundTask::wait()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return !m_started || m_workDone; });
}

void BackgroundTask::stop()
{
    abandon();
    cancel();
    wait();
}

void BackgroundTask::abandon()
{
    std::lock_guard lock(m_mutex);
    m_progressed = nullptr;
    m_finished = nullptr;
}

void BackgroundTask::reportProgress()
{
    std::lock_guard lock(m_mutex);
    if (m_progressed)
        m_progressed();
}

void BackgroundTask::reportFinished()
{
    std::lock_guard lock(m_mutex);
    if (m_reportedFinished)
        return;
    m_reportedFinished = true;
    if (m_finished)
        m_finished();
}
