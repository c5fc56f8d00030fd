// Exporting a run's result into a file of any export format (a .js file,
// JSON, an ES module or CSV), committed atomically: the
// file is written beside the target under a temporary name and renamed over
// it only when complete, so a failed export leaves the previous file as it
// was and nothing half-written behind. A target that is not a regular file
// (a device, a FIFO, /dev/stdout) is written straight into instead, and a
// target that is one of the database's own files is refused (see
// outputtarget.h).
#pragma once

#include "export/exportformat.h"
#include "export/jswriter.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class Cursor;
class OutputTarget;
class Result;

struct ExportCounts
{
    int fields = 0;
    // R as counted before the first record was written; for a JSON, module
    // or CSV file that no one watches (neither onStarted nor onProgress set),
    // which is not counted first, the records written.
    std::int64_t records = 0;
    // The job was stopped through its stop flag: nothing was committed, and
    // any previous file at the target is as it was.
    bool stopped = false;
};

class ExportJob
{
public:
    // `path` is the target file; "-" writes to standard output (not atomic).
    // It is opened first thing in run(), before the result is counted.
    ExportJob(Result &result, std::string path);
    // Writes into a target opened by the caller, before the statement ran (the
    // batch exporter's way: a FIFO waits for its reader with nothing locked).
    ExportJob(Result &result, OutputTarget &target);
    // Writes rows that are kept already (the window's grid rows, read after
    // the run has ended): `records` standing on its first record, and the
    // files of the database it came from, which the export must not write
    // over. Nothing is committed to the database.
    ExportJob(Cursor &records, std::vector<std::string> databaseFiles, std::string path);
    ~ExportJob();

    // Called once the output file exists and F and R are known, before any
    // record is written (the window fills its counters here).
    std::function<void(const ExportCounts &)> onStarted;
    ProgressReceiver onProgress;
    // When set, looked at before the result is counted and after each
    // record; once it is true the job stops as a failed one does, without
    // committing, and run() returns with `stopped` set.
    const std::atomic<bool> *stopFlag = nullptr;

    // Reads F and R, writes the file and commits it. A result the engine
    // cannot count ahead is kept while it is counted (it runs once). With a
    // Result, its run is committed once the file is whole and on disk, just
    // before the file takes the target's place; a failure anywhere before
    // leaves the run for the result to roll back, and a commit the database
    // refuses leaves the target as it was. Throws QueryError for the
    // result's failures, among them "the statement returns no result to
    // export" when the result has no field, and OutputError for the file's,
    // with a message that names the file: among them a refusal when the
    // target is a file the result's database lives in (the database, an
    // attached one, a journal or write-ahead log), whatever path names it.
    // `style` picks the file format and the .js file's options; a prefix
    // that prefixProblem() refuses (whatever the format) throws its message
    // before the target is opened or the result counted.
    ExportCounts run(const CellFormat &format, const ExportStyle &style = {});

private:
    bool stopRequested() const;

    Result *m_result = nullptr;
    Cursor *m_records = nullptr; // the rows written
    std::vector<std::string> m_databaseFiles;
    std::string m_path;
    OutputTarget *m_target = nullptr;
    std::unique_ptr<OutputTarget> m_ownTarget;
};
