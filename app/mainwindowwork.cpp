// The halves of Run SQL and Create JavaScript File that end on the
// user-interface thread: taking over what the thread opened or wrote, the
// "Running…" status, Stop and Cancel.
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/schemapanel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "app/uithreadlogin.h"
#include "control/exporttask.h"
#include "control/querytask.h"

#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <exception>

void MainWindow::createWorkControls()
{
    m_stopButton = new QToolButton(this);
    m_stopButton->setText(QStringLiteral("Sto&p"));
    m_stopButton->setToolTip(QStringLiteral("Stop the statement (Esc)"));
    m_stopButton->hide();
    statusBar()->addPermanentWidget(m_stopButton);
    connect(m_stopButton, &QToolButton::clicked, this, &MainWindow::stopWork);

    // Only while something runs, so Escape keeps its meaning elsewhere.
    m_stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopShortcut->setEnabled(false);
    connect(m_stopShortcut, &QShortcut::activated, this, &MainWindow::stopWork);

    m_runTicker = new QTimer(this);
    m_runTicker->setInterval(1000);
    connect(m_runTicker, &QTimer::timeout, this, &MainWindow::showRunning);

    connect(m_resultModel, &ResultModel::rowsArrived, this, [this] {
        if (!m_fitColumns)
            return;
        m_fitColumns = false;
        m_tablePage->fitColumns();
    });
}

void MainWindow::updateCommands()
{
    const bool busy = m_run || m_export;
    m_sqlPage->setCommandsEnabled(!busy);
    m_tablePage->setExportEnabled(!busy);
    m_tablePage->setExporting(m_export != nullptr);
    m_stopButton->setVisible(m_run != nullptr);
    m_stopShortcut->setEnabled(busy);
}

void MainWindow::stopWork()
{
    if (m_run)
        m_run->stop();
    if (m_export)
        m_export->cancel();
}

void MainWindow::showRunning()
{
    const qint64 seconds = m_runClock.elapsed() / 1000;
    statusBar()->showMessage(seconds < 1 ? QStringLiteral("Running…")
                                         : QStringLiteral("Running… %1 s").arg(seconds));
}

void MainWindow::runStatement()
{
    if (m_run || m_export)
        return;
    // The grid keeps showing the rows it has while the new result opens, but
    // lets go of the old result's connection, whose read transaction would
    // hold back a statement that writes to the same file.
    m_resultModel->stopReading();
    statusBar()->setToolTip(QString());
    m_sqlPage->clearFailure();
    // A server's connection (and its login) goes on to the run while the
    // database string stays the same; a different string drops it here.
    m_dataset.setDatabase(databaseString());
    m_dataset.setStatement(m_sqlPage->statement().toStdString());
    m_run = std::make_unique<QueryTask>(
        m_dataset.database(), m_dataset.statement(), m_loginPrompt, m_dataset.takeKeptConnection(),
        [this] { QMetaObject::invokeMethod(this, &MainWindow::finishRun, Qt::QueuedConnection); });
    m_runClock.start();
    showRunning();
    m_runTicker->start();
    updateCommands();
}

void MainWindow::finishRun()
{
    if (!m_run)
        return;
    QueryTask::Outcome outcome = m_run->take();
    m_run.reset();
    m_runTicker->stop();
    updateCommands();
    // No box for a failed run; its message stays on the status line until the
    // next run or export, so the user sees why the grid is empty.
    statusBar()->clearMessage();
    try {
        if (outcome.status == QueryTask::Outcome::Opened) {
            m_dataset.adopt(std::move(outcome.connection), std::move(outcome.cursor));
            m_fitColumns = true;
            // A kept connection serves the next run: stopping the grid's
            // reader must not cancel what the server is doing in its
            // transaction. A connection of its own may be interrupted.
            std::function<void()> interrupt;
            if (!m_dataset.keepsConnection())
                interrupt = [this] { m_dataset.interrupt(); };
            m_resultModel->setResult(std::move(outcome.gridCursor), outcome.records,
                                     std::move(interrupt));
            m_recentDatabases.remember(m_sqlPage->database());
            m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
            reportRun(outcome.records);
            if (outcome.schemaProblem.empty())
                m_sqlPage->schemaPanel()->setTables(outcome.schema);
            else
                m_sqlPage->schemaPanel()->showProblem(
                    QString::fromStdString(outcome.schemaProblem));
        } else {
            m_resultModel->clear();
            // A failed statement keeps a server's connection, and its login.
            m_dataset.adopt(outcome.status == QueryTask::Outcome::Failed
                                ? std::move(outcome.connection)
                                : nullptr,
                            nullptr);
            if (outcome.status == QueryTask::Outcome::Stopped)
                statusBar()->showMessage(QStringLiteral("Stopped"));
            else
                reportFailure(QString::fromStdString(outcome.message), outcome.offset);
        }
    } catch (const std::exception &e) {
        m_resultModel->clear();
        m_dataset.close();
        reportFailure(QString::fromUtf8(e.what()), -1);
    }
    emit statementFinished();
}

void MainWindow::startExport(const QString &path)
{
    m_exportPath = path;
    statusBar()->showMessage(QStringLiteral(" Writing ") + path + QStringLiteral(" file"));
    m_export = std::make_unique<ExportTask>(m_dataset, m_resultModel->reader(), path.toStdString(),
                                            m_format);
    // The thread's news comes over as queued calls, in the order sent.
    m_export->onStarted = [this](const ExportCounts &counts) {
        QMetaObject::invokeMethod(
            this, [this, counts] { m_infoPage->setCounts(counts.fields, counts.records); },
            Qt::QueuedConnection);
    };
    m_export->onProgress = [this](int percent) {
        QMetaObject::invokeMethod(
            this, [this, percent] { m_tablePage->setProgress(percent); }, Qt::QueuedConnection);
    };
    m_export->onFinished = [this] {
        QMetaObject::invokeMethod(this, &MainWindow::finishExport, Qt::QueuedConnection);
    };
    updateCommands();
    m_export->start();
}

void MainWindow::finishExport()
{
    if (!m_export)
        return;
    m_export->wait();
    const bool cancelled = m_export->wasCancelled();
    const std::exception_ptr failure = m_export->failure();
    m_export.reset();
    updateCommands();
    m_tablePage->setProgress(0);
    if (cancelled)
        statusBar()->showMessage(QStringLiteral("Export cancelled; ") + m_exportPath +
                                 QStringLiteral(" was left as it was"));
    else
        statusBar()->clearMessage();
    if (failure)
        guarded([&failure] { std::rethrow_exception(failure); });
    emit exportFinished();
}
