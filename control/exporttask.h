// An export in the background, so that the window stays responsive while it
// writes, and can cancel it.
//
// It runs the same ExportJob as the batch exporter, with the dataset's
// connection taken from the lease for the whole of it (the grid's loader
// waits meanwhile). Cancelling sets the job's stop flag, which it looks at
// before the next record: the job then ends without committing, so the
// temporary file is removed and any previous file at the target stays as it
// was. An export that does not end soon after is waiting for a server that
// does not answer: its connection is interrupted (see
// Connection::interrupt), which ends the wait and leaves the result good only
// for closing.
//
// Progress means the counts are known (percent() is still -1) or the
// percentage moved; read them with counts() and percent() in the callback.
#pragma once

#include "control/backgroundtask.h"
#include "export/celltext.h"
#include "export/exportjob.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

class ConnectionLease;
class QueryDataset;

class ExportTask : public BackgroundTask
{
public:
    // `dataset` must stay untouched by others until the task has finished;
    // the connection it shares with the grid's loader is taken from `lease`.
    // `style` is the file's format and options, as ExportJob::run() takes them.
    ExportTask(QueryDataset &dataset, std::shared_ptr<ConnectionLease> lease, std::string path,
               const CellFormat &format, ExportStyle style = {});
    ~ExportTask() override;

    const std::string &path() const { return m_path; }
    // The result's F and R, once hasCounts(); before any percentage, which
    // is -1 until the first record is written.
    bool hasCounts() const { return m_hasCounts.load(std::memory_order_acquire); }
    ExportCounts counts() const { return m_counts; }
    int percent() const { return m_percent.load(std::memory_order_relaxed); }

    // After `finished`: true when the export was cancelled before it was
    // complete; otherwise the job's failure, if any (null when it succeeded).
    bool wasCancelled() const { return m_wasCancelled; }
    std::exception_ptr failure() const { return m_failure; }

private:
    void work() override;
    void interruptWork() override;
    // Waits for a cancel, then interrupts the connection when the work does
    // not end soon.
    void watch();

    QueryDataset &m_dataset;
    std::shared_ptr<ConnectionLease> m_lease;
    std::string m_path;
    CellFormat m_format;
    ExportStyle m_style;
    ExportCounts m_counts; // written once, before m_hasCounts
    std::atomic<bool> m_hasCounts{false};
    std::atomic<int> m_percent{-1};
    bool m_wasCancelled = false;
    std::exception_ptr m_failure;
    std::mutex m_mutex; // guards m_workEnded, and the cancel's wake-up
    std::condition_variable m_changed;
    bool m_workEnded = false;
};
