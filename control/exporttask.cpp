// The export task's thread.
#include "control/exporttask.h"

#include "control/gridloader.h"
#include "query/querydataset.h"

#include <chrono>
#include <stdexcept>

namespace {

// A run that reads its records from memory or a live server stops within
// this of a cancel; one that does not is blocked on the server.
constexpr std::chrono::seconds kCancelGrace{1};

// Thrown out of the writer's progress report to end the job as a failure
// would, so the job's own clean-up removes the temporary file.
struct Cancelled : std::runtime_error
{
    Cancelled() : std::runtime_error("The export was cancelled") {}
};

} // namespace

ExportTask::ExportTask(QueryDataset &dataset, GridLoader *gridReader, std::string path,
                       const CellFormat &format)
    : m_dataset(dataset), m_gridReader(gridReader), m_path(std::move(path)), m_format(format)
{
}

ExportTask::~ExportTask()
{
    cancel();
    wait();
}

void ExportTask::start()
{
    m_thread = std::thread([this] { run(); });
    m_watch = std::thread([this] { watch(); });
}

void ExportTask::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.store(true, std::memory_order_relaxed);
    }
    m_changed.notify_all();
}

void ExportTask::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_watch.joinable())
        m_watch.join();
}

void ExportTask::watch()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock,
                   [this] { return m_finished || m_cancelled.load(std::memory_order_relaxed); });
    if (!m_changed.wait_for(lock, kCancelGrace, [this] { return m_finished; }))
        m_dataset.interrupt();
}

void ExportTask::run()
{
    try {
        const GridLoader::Pause pause(m_gridReader);
        if (m_cancelled.load(std::memory_order_relaxed))
            throw Cancelled();
        ExportJob job(m_dataset, m_path);
        job.onStarted = onStarted;
        int shown = -1;
        // Called once per record: one relaxed load, and a report only when
        // the bar would move.
        job.onProgress = [this, &shown](int percent) {
            if (m_cancelled.load(std::memory_order_relaxed))
                throw Cancelled();
            if (percent != shown && onProgress) {
                shown = percent;
                onProgress(percent);
            }
        };
        job.run(m_format);
    } catch (const Cancelled &) {
        m_wasCancelled = true;
    } catch (...) {
        // An interrupted connection fails the call that waited on it.
        if (m_cancelled.load(std::memory_order_relaxed))
            m_wasCancelled = true;
        else
            m_failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    if (onFinished)
        onFinished();
}
