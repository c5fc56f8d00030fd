// The halves of Run SQL and Create JavaScript File that end on the
// user-interface thread: taking over what the thread opened or wrote, the
// "Running…" status, Stop and Cancel.
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "app/uithreadlogin.h"
#include "export/exportrun.h"
#include "query/queryrun.h"

#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <exception>

void MainWindow::createWorkControls()
{
    m_stopButton = new QToolButton(this);
    m_stopButton->setText(QStringLiteral("Stop"));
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
    m_dataset.close();
    m_run = std::make_unique<QueryRun>(
        databaseString(), m_sqlPage->statement().toStdString(), m_loginPrompt,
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
    QueryRun::Outcome outcome = m_run->take();
    m_run.reset();
    m_runTicker->stop();
    updateCommands();
    // No box for a failed run; its message stays on the status line until the
    // next run or export, so the user sees why the grid is empty.
    statusBar()->clearMessage();
    try {
        if (outcome.status == QueryRun::Outcome::Opened) {
            m_dataset.adopt(std::move(outcome.connection), std::move(outcome.cursor));
            m_fitColumns = true;
            m_resultModel->setResult(std::move(outcome.gridCursor), outcome.records,
                                     [this] { m_dataset.interrupt(); });
            m_recentDatabases.remember(m_sqlPage->database());
            m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
        } else {
            m_resultModel->clear();
            m_dataset.close();
            statusBar()->showMessage(outcome.status == QueryRun::Outcome::Stopped
                                         ? QStringLiteral("Stopped")
                                         : QString::fromStdString(outcome.message));
        }
    } catch (const std::exception &e) {
        m_resultModel->clear();
        m_dataset.close();
        statusBar()->showMessage(QString::fromUtf8(e.what()));
    }
    emit statementFinished();
}

void MainWindow::startExport(const QString &path)
{
    m_exportPath = path;
    statusBar()->showMessage(QStringLiteral(" Writing ") + path + QStringLiteral(" file"));
    m_export = std::make_unique<ExportRun>(m_dataset, m_resultModel->reader(), path.toStdString(),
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
