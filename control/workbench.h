// The window's work without its widgets: the session and its connection, the
// statement's run, the grid's loading, the schema reads and the export, all
// off the window's thread. The window hands it commands and shows what its
// signals report; every signal comes on the thread the workbench lives on.
//
// The session's connection has one user at a time: the workbench hands it
// out through its ConnectionLease, to the grid's loader batch by batch and
// to a schema read for the whole of its work (an export reads the grid's
// rows and needs no connection). A run takes the
// connection over (a server's is kept from run to run) and gives it back
// with its result. A run or an export asked for while a schema read is under
// way starts when the read has finished; until then it counts as running.
#pragma once

#include "export/celltext.h"
#include "export/exportformat.h"
#include "query/schema.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class ConnectionLease;
class ExportTask;
class GridLoader;
class LoginPrompt;
class QueryTask;
class SchemaTask;
class Session;
class UiThreadLoginPrompt;

// How a run ended, for the window to show.
struct RunReport
{
    enum Status
    {
        Opened,
        Failed,
        Stopped
    } status = Failed;
    QString message;    // the failure, whole
    int position = -1;  // where in the statement it failed, in characters; -1 unknown
    qint64 records = 0; // Opened: the result's rows
    int fields = 0;     // Opened: 0 for a statement without rows
    qint64 changed = 0; // Opened without fields: the rows it changed
    // Opened: the loader of the grid's rows (not started yet).
    std::shared_ptr<GridLoader> rows;
};

class Workbench : public QObject
{
    Q_OBJECT

public:
    explicit Workbench(QObject *parent = nullptr);
    ~Workbench() override;

    // Where a server's login is asked (not owned; null: no login). Questions
    // from the work's threads come over to this object's thread. The login
    // given is kept in memory until the database string changes, the server
    // refuses it, or disconnect(): a server that restarted, or a connection
    // that broke, is connected to again without asking.
    void setLoginPrompt(LoginPrompt *prompt);
    // Where the grid's row store puts its file (the system's temporary folder by default).
    void setRowStoreFolder(const QString &folder) { m_rowStoreFolder = folder; }

    // Runs `statement` against `database` (a server's connection and login
    // go on to the run while the database string stays the same); ends with
    // runFinished(). Does nothing while a run or an export works.
    void run(const std::string &database, const std::string &statement);
    // Reads the schema of `database` for schemaRead() or schemaFailed(),
    // after schemaReadStarted(). Skipped while a run or an export works (a
    // run reads it itself, also when its statement fails).
    void readSchema(const std::string &database);
    // A database chosen without anyone asking for its tables (at start, or
    // given on the command line): a file's are read as readSchema() does; a
    // server's wait for the first run or readSchema(), so that opening it
    // never asks for a login, and schemaNotRead() says so.
    void openDatabase(const std::string &database);
    // Throws "Cannot perform this operation on a closed dataset" when no
    // result is open (nothing has run, or the last run failed).
    void requireResult() const;
    // Writes the result into `path` in the format and with the options of
    // `style`; ends with exportFinished(). Does nothing while a run or an
    // export works.
    void exportTo(const std::string &path, const ExportStyle &style = {});
    // Stops the run, or cancels the export.
    void stop();
    // Cancels the export and waits for it: exportFinished() comes before
    // this returns.
    void cancelExportNow();
    // Drops the result and the connection, and with them any login kept.
    void disconnect();

    bool isRunning() const;
    bool isExporting() const;
    bool isReadingSchema() const { return m_schema != nullptr; }
    // True while a run's result is open (what an export would write).
    bool hasResult() const;

signals:
    void runFinished(const RunReport &report);
    // The tables after a run or a change of database, or why they could not
    // be read (the whole message: a refused login, a server not there).
    void schemaRead(const std::vector<SchemaTable> &tables);
    void schemaFailed(const QString &problem);
    // readSchema() has started reading; the tables or the failure follow.
    void schemaReadStarted();
    // The tables of the database chosen are not read yet, and why.
    void schemaNotRead(const QString &reason);
    // The export knows the result's size; before any progress.
    void exportStarted(int fields, qint64 records);
    void exportProgressed(int percent);
    // `failure` is empty unless the export failed; a cancelled one left the
    // file at `path` as it was.
    void exportFinished(bool cancelled, const QString &path, const QString &failure);

private:
    void startRun(const std::string &database, const std::string &statement);
    void finishRun();
    void startSchemaRead(const std::string &database);
    void finishSchemaRead();
    void startExport(const std::string &path, const ExportStyle &style);
    // `percent` is -1 for the news that the counts are known.
    void showExportProgress(const ExportTask *task, int percent);
    void finishExport();
    // What waited for a schema read: another read, a run or an export.
    void startWaitingWork();
    void stopGridLoader();
    // Work on `database` starts: a login kept for another one is dropped.
    void useDatabase(const std::string &database);

    // A session that a run or a schema read still holds on its thread goes
    // with it: the workbench starts afresh.
    void freshSession();

    std::shared_ptr<Session> m_session;
    std::string m_statement; // of the last run
    std::shared_ptr<ConnectionLease> m_lease;
    std::shared_ptr<UiThreadLoginPrompt> m_loginPrompt;
    CellFormat m_format;
    QString m_rowStoreFolder;

    std::shared_ptr<QueryTask> m_run;     // while a statement runs
    std::shared_ptr<GridLoader> m_rows;   // the grid's rows of the open result
    std::shared_ptr<SchemaTask> m_schema; // while a schema read works
    std::shared_ptr<ExportTask> m_export; // while an export writes

    // Work asked for during a schema read, started when it has finished.
    struct Waiting
    {
        enum Kind
        {
            None,
            Run,
            Export,
        } kind = None;
        std::string database;  // Run
        std::string statement; // Run
        std::string path;      // Export
        ExportStyle style;     // Export
    } m_waiting;
    bool m_schemaAgain = false; // the database changed again during a read
    bool m_schemaStale = false; // a server was opened during a read: its tables wait
    // A run that waited for a schema read was stopped: its result is closed
    // once the read gives the session back, as a stopped run's is.
    bool m_closeAfterSchema = false;
    std::string m_schemaDatabase;
    std::string m_loginDatabase; // the database of the login m_loginPrompt keeps
};
