// The export task's work: waiting for the grid's rows, then writing them.
#include "control/exporttask.h"

#include "control/gridloader.h"
#include "query/keptcursor.h"
#include "query/queryerror.h"

ExportTask::ExportTask(std::shared_ptr<GridLoader> rows, std::vector<std::string> databaseFiles,
                       std::string path, const CellFormat &format, ExportStyle style)
    : m_rows(std::move(rows)), m_databaseFiles(std::move(databaseFiles)), m_path(std::move(path)),
      m_format(format), m_style(std::move(style))
{
}

ExportTask::~ExportTask() = default;

namespace {

// A cursor over the loader's rows, which live as long as the loader.
std::unique_ptr<Cursor> rowsOf(const std::shared_ptr<GridLoader> &loader)
{
    auto kept = std::make_shared<KeptCursor::Result>();
    kept->names = loader->fieldNames();
    kept->kinds = loader->fieldKinds();
    kept->rows = std::shared_ptr<RowStore>(loader, &loader->store());
    return std::make_unique<KeptCursor>(std::move(kept));
}

} // namespace

void ExportTask::work()
{
    try {
        if (!m_rows)
            throw QueryError(kClosedDatasetMessage);
        if (!m_rows->waitUntilRead(cancelFlag())) {
            m_wasCancelled = true;
            return;
        }
        // A result cut short is not written as if it were whole.
        if (!m_rows->error().empty())
            throw QueryError(m_rows->error());
        const std::unique_ptr<Cursor> records = rowsOf(m_rows);
        ExportJob job(*records, m_databaseFiles, m_path);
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
        if (isCancelled())
            m_wasCancelled = true;
        else
            m_failure = std::current_exception();
    }
}
