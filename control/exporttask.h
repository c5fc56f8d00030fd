// An export in the background, so that the window stays responsive while it
// writes, and can cancel it.
//
// It writes the rows the grid's loader has read, once it has read them all:
// the run has ended by then, so the export only reads the kept rows and asks
// the database nothing. It runs the same ExportJob as the batch exporter.
// Cancelling sets the job's stop flag, which it looks at before the next
// record (and the wait for the loader looks at it too): the job then ends
// without committing, so the temporary file is removed and any previous file
// at the target stays as it was.
//
// Progress means the counts are known (percent() is still -1) or the
// percentage moved; read them with counts() and percent() in the callback.
#pragma once

#include "control/backgroundtask.h"
#include "export/celltext.h"
#include "export/exportjob.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class GridLoader;

class ExportTask : public BackgroundTask
{
public:
    // `rows` is the result's loader; `databaseFiles` are the files the
    // result's database lives in, which the export must not write over.
    // `style` is the file's format and options, as ExportJob::run() takes them.
    ExportTask(std::shared_ptr<GridLoader> rows, std::vector<std::string> databaseFiles,
               std::string path, const CellFormat &format, ExportStyle style = {});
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

    std::shared_ptr<GridLoader> m_rows;
    std::vector<std::string> m_databaseFiles;
    std::string m_path;
    CellFormat m_format;
    ExportStyle m_style;
    ExportCounts m_counts; // written once, before m_hasCounts
    std::atomic<bool> m_hasCounts{false};
    std::atomic<int> m_percent{-1};
    bool m_wasCancelled = false;
    std::exception_ptr m_failure;
};
