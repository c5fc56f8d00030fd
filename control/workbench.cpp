// The workbench's commands, and the news of its tasks taken over on its own
// thread.
#include "control/workbench.h"

#include "control/connectionlease.h"
#include "control/exporttask.h"
#include "control/gridloader.h"
#include "control/querytask.h"
#include "control/schematask.h"
#include "control/uithreadlogin.h"
#include "query/databasestring.h"
#include "query/result.h"
#include "query/session.h"
#include "query/queryerror.h"

#include <QDir>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The engine counts bytes of the UTF-8 text; the editor counts characters.
int characterPosition(const std::string &statement, int byteOffset)
{
    if (byteOffset < 0)
        return -1;
    const QByteArray text = statement.c_str();
    return int(QString::fromUtf8(text.left(byteOffset)).size());
}

} // namespace

Workbench::Workbench(QObject *parent)
    : QObject(parent), m_lease(std::make_shared<ConnectionLease>()),
      m_loginPrompt(std::make_shared<UiThreadLoginPrompt>()), m_format(CellFormat::system()),
      m_rowStoreFolder(QDir::tempPath())
{
    freshSession();
}

void Workbench::freshSession()
{
    m_session = std::make_shared<Session>();
    m_session->setLoginPrompt(m_loginPrompt.get());
}

Workbench::~Workbench()
{
    // An export reads the grid's rows: it ends first. A run or a schema read
    // still going is left to end on its own, and its login question goes
    // nowhere.
    if (m_export)
        m_export->stop();
    if (m_run) {
        m_run->abandon();
        m_run->cancel();
    }
    if (m_schema)
        m_schema->abandon();
    m_loginPrompt->setTarget(nullptr);
    m_loginPrompt->forget();
    stopGridLoader();
}

void Workbench::setLoginPrompt(LoginPrompt *prompt)
{
    m_loginPrompt->setTarget(prompt);
}

bool Workbench::isRunning() const
{
    return m_run || m_waiting.kind == Waiting::Run;
}

bool Workbench::isExporting() const
{
    return m_export || m_waiting.kind == Waiting::Export;
}

bool Workbench::hasResult() const
{
    return !m_closeAfterSchema && m_rows != nullptr;
}

void Workbench::requireResult() const
{
    if (!hasResult())
        throw QueryError(kClosedDatasetMessage);
}

void Workbench::stopGridLoader()
{
    // A run whose rows were not all read keeps nothing: its result goes, and
    // with it the run's transaction.
    if (m_rows)
        m_rows->stop();
}

void Workbench::useDatabase(const std::string &database)
{
    if (database == m_loginDatabase)
        return;
    m_loginPrompt->forget();
    m_loginDatabase = database;
}

void Workbench::run(const std::string &database, const std::string &statement)
{
    if (isRunning() || isExporting())
        return;
    if (m_schema) {
        m_waiting = {Waiting::Run, database, statement, {}, {}};
        return;
    }
    startRun(database, statement);
}

void Workbench::startRun(const std::string &database, const std::string &statement)
{
    // The grid keeps showing the rows it has while the new result opens, but
    // lets go of the old result's connection, whose read transaction would
    // hold back a statement that writes to the same file.
    stopGridLoader();
    // A server's connection (and its login) goes on to the run while the
    // database string stays the same; a different string drops it here.
    useDatabase(database);
    m_session->setDatabase(database);
    m_statement = statement;
    m_run = std::make_shared<QueryTask>(m_session, statement, m_loginPrompt);
    m_run->start({}, [this] {
        QMetaObject::invokeMethod(this, &Workbench::finishRun, Qt::QueuedConnection);
    });
}

void Workbench::finishRun()
{
    if (!m_run)
        return;
    QueryTask::Outcome outcome = m_run->take();
    // Stopped while connecting: the task's thread keeps the session.
    if (m_run->givenUp())
        freshSession();
    m_run.reset();
    RunReport report;
    try {
        if (outcome.status == QueryTask::Outcome::Opened) {
            // The result is the grid's loader's from here on, and the
            // export reads the loader's rows.
            std::shared_ptr<Result> result = std::move(outcome.result);
            report.fields = result->fieldCount();
            report.changed = std::max<std::int64_t>(0, result->changedRows());
            // A kept connection serves the next run: stopping the grid's
            // loader must not cancel what the server is doing in its
            // transaction. A connection of its own may be interrupted.
            std::function<void()> interrupt;
            if (!m_session->keepsConnection())
                interrupt = [run = std::weak_ptr(result)] {
                    if (auto open = run.lock())
                        open->interrupt();
                };
            m_rows = std::make_shared<GridLoader>(std::move(result), m_rowStoreFolder.toStdString(),
                                                  m_lease, std::move(interrupt));
            report.status = RunReport::Opened;
            report.rows = m_rows;
            report.records = outcome.records;
        } else {
            m_rows.reset();
            // A failed statement keeps a server's connection, and its login.
            report.status = outcome.status == QueryTask::Outcome::Stopped ? RunReport::Stopped
                                                                          : RunReport::Failed;
            report.message = QString::fromStdString(outcome.message);
            report.position = characterPosition(m_statement, outcome.offset);
        }
    } catch (const std::exception &e) {
        m_rows.reset();
        report = RunReport();
        report.message = QString::fromUtf8(e.what());
    }
    emit runFinished(report);
    // A run that failed still says what it found out about the tables: they
    // are there (the statement was wrong), or the database could not be
    // reached, and why.
    if (report.status != RunReport::Stopped && outcome.schemaKnown) {
        if (outcome.schemaProblem.empty())
            emit schemaRead(outcome.schema);
        else
            emit schemaFailed(QString::fromStdString(outcome.schemaProblem));
    }
}

void Workbench::readSchema(const std::string &database)
{
    if (m_run || m_export || m_waiting.kind != Waiting::None)
        return;
    if (m_schema) {
        m_schemaAgain = true;
        m_schemaDatabase = database;
        return;
    }
    startSchemaRead(database);
}

void Workbench::openDatabase(const std::string &database)
{
    if (isServerDatabase(database)) {
        // A read of the database before (the one settings.ini named, when a
        // server is given at start) must not fill the panel when it ends.
        if (m_schema) {
            m_schemaAgain = false;
            m_schemaStale = true;
        }
        emit schemaNotRead(QStringLiteral("The tables of a server are read when a statement "
                                          "first runs, so that opening it never asks for a "
                                          "login."));
    } else {
        readSchema(database);
    }
}

void Workbench::startSchemaRead(const std::string &database)
{
    m_schemaAgain = false;
    m_schemaStale = false;
    useDatabase(database);
    emit schemaReadStarted();
    m_schema = std::make_shared<SchemaTask>(m_session, m_lease, m_loginPrompt, database);
    m_schema->start({}, [this] {
        QMetaObject::invokeMethod(this, &Workbench::finishSchemaRead, Qt::QueuedConnection);
    });
}

void Workbench::finishSchemaRead()
{
    if (!m_schema)
        return;
    const std::shared_ptr<SchemaTask> read = std::move(m_schema);
    if (std::exchange(m_closeAfterSchema, false)) {
        stopGridLoader();
        m_rows.reset();
    }
    // A server opened meanwhile: its notice stands, not this read's tables.
    if (!std::exchange(m_schemaStale, false)) {
        if (read->problem().empty())
            emit schemaRead(read->tables());
        else
            emit schemaFailed(QString::fromStdString(read->problem()));
    }
    startWaitingWork();
}

void Workbench::startWaitingWork()
{
    if (m_schemaAgain) {
        startSchemaRead(m_schemaDatabase);
        return;
    }
    const Waiting waiting = std::exchange(m_waiting, Waiting());
    if (waiting.kind == Waiting::Run)
        startRun(waiting.database, waiting.statement);
    else if (waiting.kind == Waiting::Export)
        startExport(waiting.path, waiting.style);
}

void Workbench::exportTo(const std::string &path, const ExportStyle &style)
{
    if (isRunning() || isExporting())
        return;
    if (m_schema) {
        m_waiting = {Waiting::Export, {}, {}, path, style};
        return;
    }
    startExport(path, style);
}

void Workbench::startExport(const std::string &path, const ExportStyle &style)
{
    m_export = std::make_shared<ExportTask>(m_rows, m_session->databaseFiles(), path, m_format,
                                            style);
    const ExportTask *task = m_export.get();
    // The task's news comes over as queued calls, in the order sent, each
    // with what was new when it was sent.
    m_export->start(
        [this, task] {
            const int percent = task->percent();
            QMetaObject::invokeMethod(
                this, [this, task, percent] { showExportProgress(task, percent); },
                Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(this, &Workbench::finishExport, Qt::QueuedConnection);
        });
}

void Workbench::showExportProgress(const ExportTask *task, int percent)
{
    if (m_export.get() != task)
        return;
    if (percent < 0)
        emit exportStarted(task->counts().fields, task->counts().records);
    else
        emit exportProgressed(percent);
}

void Workbench::finishExport()
{
    if (!m_export)
        return;
    m_export->wait();
    const std::shared_ptr<ExportTask> task = std::move(m_export);
    QString failure;
    if (const std::exception_ptr thrown = task->failure()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    emit exportFinished(task->wasCancelled(), QString::fromStdString(task->path()), failure);
}

void Workbench::stop()
{
    if (m_waiting.kind == Waiting::Run) {
        m_waiting = Waiting();
        m_closeAfterSchema = true;
        RunReport report;
        report.status = RunReport::Stopped;
        emit runFinished(report);
    } else if (m_waiting.kind == Waiting::Export) {
        const std::string path = std::exchange(m_waiting, Waiting()).path;
        emit exportFinished(true, QString::fromStdString(path), {});
    }
    if (m_run)
        m_run->cancel();
    if (m_export)
        m_export->cancel();
}

void Workbench::cancelExportNow()
{
    if (m_waiting.kind == Waiting::Export) {
        stop();
        return;
    }
    if (!m_export)
        return;
    m_export->cancel();
    finishExport();
}

void Workbench::disconnect()
{
    m_loginPrompt->forget();
    m_loginDatabase.clear();
    stopGridLoader();
    m_rows.reset();
    if (m_schema) {
        // The read has the session: it goes with the read's thread.
        m_schema->abandon();
        m_schema.reset();
        m_closeAfterSchema = false;
        freshSession();
    } else if (m_run) {
        // So does a run's; its result still comes.
        freshSession();
    } else {
        m_session->disconnect();
    }
}
