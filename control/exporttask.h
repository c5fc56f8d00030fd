// An export on a thread of its own, so that the window stays responsive while
// it writes, and can cancel it.
//
// It runs the same ExportJob as the batch exporter. Cancelling stops it
// before the next record: the job then ends as a failed one does, so the
// temporary file is removed and any previous file at the target stays as it
// was. An export that does not reach its next record soon after is waiting
// for a server that does not answer: its connection is interrupted (see
// Connection::interrupt), which ends the wait and leaves the result good only
// for closing.
#pragma once

#include "export/celltext.h"
#include "export/exportjob.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class QueryDataset;
class GridLoader;

class ExportTask
{
public:
    // Called on the export's thread; they must only hand the news over.
    std::function<void(const ExportCounts &)> onStarted;
    ProgressReceiver onProgress;      // only when the percentage changes
    std::function<void()> onFinished; // last thing the thread does

    // `dataset` and `gridReader` (may be null: the grid's reader, which shares
    // the dataset's connection and is paused meanwhile) must stay untouched by
    // others until finished.
    ExportTask(QueryDataset &dataset, GridLoader *gridReader, std::string path,
               const CellFormat &format);
    // Cancels a run still going and waits for its thread.
    ~ExportTask();
    ExportTask(const ExportTask &) = delete;
    ExportTask &operator=(const ExportTask &) = delete;

    void start();
    // Safe from any thread; takes effect before the next record is written.
    void cancel();
    // Waits for the thread.
    void wait();

    // After onFinished: true when the export was cancelled before it was
    // complete; otherwise the job's failure, if any (null when it succeeded).
    bool wasCancelled() const { return m_wasCancelled; }
    std::exception_ptr failure() const { return m_failure; }

private:
    void run();
    // Waits for a cancel, then interrupts the connection when the run does
    // not end soon.
    void watch();

    QueryDataset &m_dataset;
    GridLoader *m_gridReader;
    std::string m_path;
    CellFormat m_format;
    std::atomic<bool> m_cancelled{false};
    bool m_wasCancelled = false;
    std::exception_ptr m_failure;
    std::mutex m_mutex; // guards m_finished, and the cancel's wake-up
    std::condition_variable m_changed;
    bool m_finished = false;
    std::thread m_thread;
    std::thread m_watch;
};
