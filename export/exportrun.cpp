// The export's thread.
#include "export/exportrun.h"

#include "query/spoolreader.h"

#include <stdexcept>

namespace {

// Thrown out of the writer's progress report to end the job as a failure
// would, so the job's own clean-up removes the temporary file.
struct Cancelled : std::runtime_error
{
    Cancelled() : std::runtime_error("The export was cancelled") {}
};

} // namespace

ExportRun::ExportRun(QueryDataset &dataset, SpoolReader *gridReader, std::string path,
                     const CellFormat &format)
    : m_dataset(dataset), m_gridReader(gridReader), m_path(std::move(path)), m_format(format)
{
}

ExportRun::~ExportRun()
{
    cancel();
    wait();
}

void ExportRun::start()
{
    m_thread = std::thread([this] { run(); });
}

void ExportRun::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ExportRun::run()
{
    try {
        const SpoolReader::Pause pause(m_gridReader);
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
        m_failure = std::current_exception();
    }
    if (onFinished)
        onFinished();
}
