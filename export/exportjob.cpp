// The export of a run's result into a committed .js file.
#include "export/exportjob.h"

#include "export/backgroundsink.h"
#include "export/csvwriter.h"
#include "export/jsonwriter.h"
#include "export/outputerror.h"
#include "export/outputtarget.h"
#include "export/readahead.h"
#include "query/keptcursor.h"
#include "query/result.h"
#include "query/queryerror.h"

#include <optional>
#include <stdexcept>

namespace {

// Up to this many records, an export reads and writes on the calling thread.
constexpr std::int64_t kSmallResult = 1000;

} // namespace

ExportJob::ExportJob(Result &result, std::string path)
    : m_result(&result), m_records(&result.cursor()), m_databaseFiles(result.databaseFiles()),
      m_path(std::move(path))
{
}

ExportJob::ExportJob(Result &result, OutputTarget &target)
    : m_result(&result), m_records(&result.cursor()), m_databaseFiles(result.databaseFiles()),
      m_path(target.path()), m_target(&target)
{
}

ExportJob::ExportJob(Cursor &records, std::vector<std::string> databaseFiles, std::string path)
    : m_records(&records), m_databaseFiles(std::move(databaseFiles)), m_path(std::move(path))
{
}

ExportJob::~ExportJob() = default;

bool ExportJob::stopRequested() const
{
    return stopFlag && stopFlag->load(std::memory_order_relaxed);
}

ExportCounts ExportJob::run(const CellFormat &format, const ExportStyle &style)
{
    if (stopRequested())
        return ExportCounts{.stopped = true};
    // A refused option fails before the target is touched.
    if (std::string problem = prefixProblem(style.prefix); !problem.empty())
        throw std::runtime_error(problem);
    if (!m_target) {
        m_ownTarget = std::make_unique<OutputTarget>(m_path);
        m_target = m_ownTarget.get();
    }
    if (std::string database = m_target->clashingFile(m_databaseFiles); !database.empty())
        throw OutputError("Cannot write to " + m_path + ": it is the database file " + database +
                          " that the statement reads; choose another file");
    // The typed formats need R only for the progress: with no one to tell,
    // they are not counted first. On SQLite that spares a count(*), or
    // keeping the rows of a statement that is no plain scan; the servers'
    // one-pass results are counted as they open anyway.
    const bool counted = style.format == ExportFormat::JavaScript || onProgress || onStarted;
    ExportCounts counts;
    Cursor *source = m_records;
    counts.fields = source->fieldCount();
    if (counts.fields < 1)
        throw QueryError(kNoResultMessage);
    // The count stands before the records: what the engine cannot count
    // without running the statement again is counted as it is kept.
    std::unique_ptr<Cursor> kept;
    if (counted && !source->countsAhead()) {
        kept = keepRows(*source, stopFlag);
        if (!kept)
            return ExportCounts{.fields = counts.fields, .stopped = true};
        source = kept.get();
    }
    Cursor &cursor = *source;
    counts.records = counted ? cursor.recordCount() : -1;
    if (onStarted)
        onStarted(counts);

    // A small result is written on this thread: starting a reader and a
    // writer thread would cost more than they save (a script's export of a
    // few rows starts and ends within milliseconds). A result not counted
    // may be of any size.
    const bool small = counted && counts.records <= kSmallResult;
    std::optional<BackgroundSink> background;
    if (!small)
        background.emplace(m_target->sink());
    OutputBuffer out(small ? m_target->sink() : *background, small ? 1 << 16 : 1 << 18);
    std::int64_t written = 0;
    const auto write = [&](Cursor &records) {
        switch (style.format) {
        case ExportFormat::Json:
        case ExportFormat::Module:
            return writeJson(out, records, counts.records, style.format == ExportFormat::Module,
                             onProgress, stopFlag, &written);
        case ExportFormat::Csv:
            return writeCsv(out, records, counts.records, onProgress, stopFlag, &written);
        case ExportFormat::JavaScript:
            break;
        }
        return writeJavaScript(out, records, counts.fields, counts.records, format, style,
                               onProgress, stopFlag);
    };
    bool complete;
    if (!small && cursor.benefitsFromReadAhead()) {
        ReadAheadCursor records(cursor, counts.records);
        complete = write(records);
    } else {
        complete = write(cursor);
    }
    // What was written stays uncommitted: the background sink drops its
    // blocks and the target its temporary file as they go.
    if (!counted)
        counts.records = written;
    if (!complete) {
        counts.stopped = true;
        return counts;
    }
    out.flush();
    if (background)
        background->finish();
    // The database keeps what the statement did only with the whole file.
    m_target->finish([this] {
        if (m_result)
            m_result->commit();
    });
    return counts;
}
