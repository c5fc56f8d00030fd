// The export task's work and its watch over a cancel.
#include "control/exporttask.h"

#include "control/connectionlease.h"
#include "query/querydataset.h"

#include <chrono>
#include <thread>

namespace {
// An export that reads its records from memory or a live server stops within
// this of a cancel; one that does not is blocked on the server.
constexpr std::chrono::seconds kCancelGrace{1};
} // namespace

ExportTask::ExportTask(QueryDataset &dataset, std::shared_ptr<ConnectionLease> lease,
                       std::string path, const CellFormat &format, ExportStyle style)
    : m_dataset(dataset), m_lease(std::move(lease)), m_path(std::move(path)), m_format(format),
      m_style(std::move(style))
{
}

ExportTask::~ExportTask() = default;

void ExportTask::interruptWork()
{
    {
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

void ExportTask::watch()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_workEnded || isCancelled(); });
    if (!m_changed.wait_for(lock, kCancelGrace, [this] { return m_workEnded; }))
        m_dataset.interrupt();
}

void ExportTask::work()
{
    std::thread watcher([this] { watch(); });
    try {
        const ConnectionLease::Hold hold = m_lease->take();
        ExportJob job(m_dataset, m_path);
        job.stopFlag = &cancelFlag();
        job.onStarted = [this](const ExportCounts &counts) {
            m_counts = counts;
            m_hasCounts.store(true, std::memory_order_release);
            reportProgress();
        };
        int shown = -1;
        // Called once per record: a report only when the bar would move.
        job.onProgress = [this, &shown](int percent) {
            if (percent != shown) {
                shown = percent;
                m_percent.store(percent, std::memory_order_relaxed);
                reportProgress();
            }
        };
        m_wasCancelled = job.run(m_format, m_style).stopped;
    } catch (...) {
        // An interrupted connection fails the call that waited on it.
        if (isCancelled())
            m_wasCancelled = true;
        else
            m_failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_workEnded = true;
    }
    m_changed.notify_all();
    watcher.join();
}
