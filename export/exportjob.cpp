// The export of a dataset into a committed .js file.
#include "export/exportjob.h"

#include "export/backgroundsink.h"
#include "export/filesink.h"
#include "export/readahead.h"
#include "query/querydataset.h"

#include <memory>
#include <unistd.h>

ExportJob::ExportJob(QueryDataset &dataset, std::string path)
    : m_dataset(dataset), m_path(std::move(path))
{
}

ExportCounts ExportJob::run(const CellFormat &format)
{
    ExportCounts counts;
    counts.records = m_dataset.recordCount(); // throws first when the dataset is closed
    counts.fields = m_dataset.fieldCount();

    std::unique_ptr<Sink> sink;
    AtomicFileSink *file = nullptr; // committed at the end; standard output is not
    if (m_path == "-") {
        sink = std::make_unique<DescriptorSink>(STDOUT_FILENO);
    } else {
        auto target = std::make_unique<AtomicFileSink>(m_path);
        file = target.get();
        sink = std::move(target);
    }
    if (onStarted)
        onStarted(counts);

    BackgroundSink background(*sink);
    OutputBuffer out(background, 1 << 18);
    Cursor &cursor = m_dataset.cursor();
    if (cursor.benefitsFromReadAhead()) {
        ReadAheadCursor records(cursor, counts.records);
        writeJavaScript(out, records, counts.fields, counts.records, format, onProgress);
    } else {
        writeJavaScript(out, cursor, counts.fields, counts.records, format, onProgress);
    }
    out.flush();
    background.finish();
    if (file)
        file->commit();
    return counts;
}
