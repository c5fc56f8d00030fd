// The export of a dataset into a committed .js file.
#include "export/exportjob.h"

#include "export/backgroundsink.h"
#include "export/filesink.h"
#include "export/readahead.h"
#include "query/querydataset.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The database file that writing `output` would overwrite, or nothing. Paths
// are compared by what they lead to, not by their text: "./s.db", a link
// and a file: URI all name the same file.
std::string clashingFile(const std::string &output, const std::vector<std::string> &files)
{
    struct stat target;
    const bool exists = ::stat(output.c_str(), &target) == 0;
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(output, error);
    for (const std::string &file : files) {
        struct stat info;
        if (::stat(file.c_str(), &info) == 0) {
            if (exists && info.st_dev == target.st_dev && info.st_ino == target.st_ino)
                return file;
        } else if (!exists && !error) {
            // A journal that does not exist yet would be created under this name.
            std::error_code fileError;
            if (std::filesystem::weakly_canonical(file, fileError) == canonical && !fileError)
                return file;
        }
    }
    return {};
}

} // namespace

ExportJob::ExportJob(QueryDataset &dataset, std::string path)
    : m_dataset(dataset), m_path(std::move(path))
{
}

ExportCounts ExportJob::run(const CellFormat &format)
{
    ExportCounts counts;
    counts.records = m_dataset.recordCount(); // throws first when the dataset is closed
    counts.fields = m_dataset.fieldCount();
    if (counts.fields < 1)
        throw std::runtime_error("the statement returns no result to export");

    std::unique_ptr<Sink> sink;
    AtomicFileSink *file = nullptr;   // committed at the end
    StreamFileSink *stream = nullptr; // closed at the end
    if (m_path == "-") {
        sink = std::make_unique<DescriptorSink>(STDOUT_FILENO);
    } else {
        if (std::string database = clashingFile(m_path, m_dataset.databaseFiles());
            !database.empty())
            throw std::runtime_error("Cannot write to " + m_path + ": it is the database file " +
                                     database + " that the statement reads; choose another file");
        if (isStreamTarget(m_path)) {
            auto target = std::make_unique<StreamFileSink>(m_path);
            stream = target.get();
            sink = std::move(target);
        } else {
            auto target = std::make_unique<AtomicFileSink>(m_path);
            file = target.get();
            sink = std::move(target);
        }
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
    if (stream)
        stream->close();
    return counts;
}
