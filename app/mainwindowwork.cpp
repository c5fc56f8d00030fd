// The window's side of the work the workbench does: Run SQL, Show rows and
// Create JavaScript File handed over, the "Running…" status, Stop and
// Cancel, and the result, the schema and the export's progress shown as
// they come.
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/schemapanel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/exportchoice.h"
#include "control/workbench.h"

#include <QLabel>
#include <QLocale>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>
#include <string>

namespace {

// "Wrote 1,000,000 rows to PATH in 1.4 s", in the user's locale.
QString exportSummary(qint64 records, const QString &path, qint64 milliseconds)
{
    const QLocale locale;
    const QString rows =
        records == 1 ? QStringLiteral("1 row") : locale.toString(records) + QStringLiteral(" rows");
    return QStringLiteral("Wrote %1 to %2 in %3 s")
        .arg(rows, path, locale.toString(double(milliseconds) / 1000.0, 'f', 1));
}

} // namespace

void MainWindow::createWorkControls()
{
    m_stopButton = new QToolButton(this);
    m_stopButton->setText(QStringLiteral("Sto&p"));
    m_stopButton->setToolTip(QStringLiteral("Stop the statement (Esc)"));
    m_stopButton->hide();
    statusBar()->addPermanentWidget(m_stopButton);
    connect(m_stopButton, &QToolButton::clicked, this, &MainWindow::stopWork);

    m_loadingLabel = new QLabel(QStringLiteral("Loading rows…"), this);
    m_loadingLabel->hide();
    statusBar()->addPermanentWidget(m_loadingLabel);
    connect(m_resultModel, &ResultModel::loadingEnded, m_loadingLabel, &QWidget::hide);

    // Only while something runs, so Escape keeps its meaning elsewhere.
    m_stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopShortcut->setEnabled(false);
    connect(m_stopShortcut, &QShortcut::activated, this, &MainWindow::stopWork);

    m_runTicker = new QTimer(this);
    m_runTicker->setInterval(1000);
    connect(m_runTicker, &QTimer::timeout, this, &MainWindow::showRunning);

    connect(m_workbench, &Workbench::runFinished, this, &MainWindow::showRun);
    connect(m_workbench, &Workbench::schemaRead, m_sqlPage->schemaPanel(), &SchemaPanel::setTables);
    connect(m_workbench, &Workbench::schemaFailed, m_sqlPage->schemaPanel(),
            &SchemaPanel::showProblem);
    connect(m_workbench, &Workbench::schemaFailed, this, &MainWindow::showSchemaFailure);
    connect(m_workbench, &Workbench::schemaReadStarted, m_sqlPage->schemaPanel(),
            &SchemaPanel::showReading);
    connect(m_workbench, &Workbench::schemaNotRead, m_sqlPage->schemaPanel(),
            &SchemaPanel::showNotRead);
    connect(m_sqlPage->schemaPanel(), &SchemaPanel::readRequested, this,
            &MainWindow::refreshSchema);
    connect(m_workbench, &Workbench::exportStarted, m_infoPage, &InfoPage::setCounts);
    connect(m_workbench, &Workbench::exportStarted, this,
            [this](int, qint64 records) { m_exportRecords = records; });
    connect(m_workbench, &Workbench::exportProgressed, m_tablePage, &TablePage::setProgress);
    connect(m_workbench, &Workbench::exportFinished, this, &MainWindow::showExportFinished);
}

void MainWindow::updateCommands()
{
    const bool running = m_workbench->isRunning();
    const bool exporting = m_workbench->isExporting();
    m_sqlPage->setCommandsEnabled(!running && !exporting);
    m_sqlPage->setRunning(running);
    m_tablePage->setExportEnabled(!running && !exporting);
    m_tablePage->setExporting(exporting);
    m_stopButton->setVisible(running);
    m_stopShortcut->setEnabled(running || exporting);
}

void MainWindow::stopWork()
{
    m_workbench->stop();
}

void MainWindow::showRunning()
{
    const qint64 seconds = m_runClock.elapsed() / 1000;
    statusBar()->showMessage(seconds < 1 ? QStringLiteral("Running…")
                                         : QStringLiteral("Running… %1 s").arg(seconds));
}

void MainWindow::runStatement()
{
    if (m_workbench->isRunning() || m_workbench->isExporting())
        return;
    statusBar()->setToolTip(QString());
    m_sqlPage->clearFailure();
    m_reportSchemaFailure = false;
    m_workbench->run(databaseString(), m_sqlPage->statement().toStdString());
    m_runClock.start();
    showRunning();
    m_runTicker->start();
    updateCommands();
}

void MainWindow::showRows(const QString &table)
{
    if (m_workbench->isRunning() || m_workbench->isExporting())
        return;
    // The statement runs from the editor, so a failure's position points into
    // what the user sees; the text it replaces stays one Ctrl+Z away.
    m_sqlPage->replaceStatement(QStringLiteral("SELECT * FROM ") + table);
    runStatement();
}

void MainWindow::showRun(const RunReport &report)
{
    m_runTicker->stop();
    updateCommands();
    // No box for a failed run; its message stays on the status line until the
    // next run or export, so the user sees why the grid is empty.
    statusBar()->clearMessage();
    if (report.status == RunReport::Opened) {
        m_loadingLabel->show();
        m_resultModel->setResult(report.rows, report.records);
        m_recentDatabases.remember(m_sqlPage->database());
        m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
        QString message;
        if (report.fields > 0)
            message = report.records == 1 ? QStringLiteral("1 row")
                                          : QStringLiteral("%1 rows").arg(report.records);
        else
            message = report.changed == 1 ? QStringLiteral("1 row changed")
                                          : QStringLiteral("%1 rows changed").arg(report.changed);
        statusBar()->showMessage(message);
    } else {
        m_loadingLabel->hide();
        m_resultModel->clear();
        if (report.status == RunReport::Stopped)
            statusBar()->showMessage(QStringLiteral("Stopped"));
        else
            reportFailure(report.message, report.position);
    }
    emit statementFinished();
}

void MainWindow::reportFailure(const QString &message, int position)
{
    statusBar()->showMessage(message);
    statusBar()->setToolTip(message);
    m_sqlPage->showFailure(message, position);
}

void MainWindow::showSchemaFailure(const QString &problem)
{
    if (m_reportSchemaFailure)
        reportFailure(problem, -1);
}

void MainWindow::exportResult()
{
    if (m_workbench->isRunning() || m_workbench->isExporting())
        return;
    // Throws "Cannot perform this operation on a closed dataset" when nothing
    // has run, before anything changes.
    m_workbench->requireResult();
    if (m_resultModel->columnCount() < 1) {
        m_dialogs->showInformation(this, QStringLiteral("Table is empty! Check the SQL statement "
                                                        "or the existence of the database."));
        statusBar()->clearMessage();
        return;
    }
    // The .js file's options as the Table page shows them; a prefix that
    // cannot start a variable name is refused before the dialog.
    ExportStyle style;
    style.fieldNames = m_tablePage->fieldNames();
    style.prefix = m_tablePage->prefix().toStdString();
    style.isoValues = m_tablePage->isoValues();
    if (const std::string problem = prefixProblem(style.prefix); !problem.empty())
        throw std::runtime_error(problem);
    if (!m_dialogs->saveFile(this, m_exportDialog)) {
        statusBar()->clearMessage();
        return;
    }
    // The bar, the status line and the counters follow the export;
    // showExportFinished() says how it ended.
    const QString path = m_exportDialog.fileName;
    style.format = exportFormatChosen(m_exportDialog.selectedFilter, path);
    statusBar()->showMessage(QStringLiteral(" Writing ") + path + QStringLiteral(" file"));
    m_exportRecords = 0;
    m_exportClock.start();
    m_workbench->exportTo(path.toStdString(), style);
    updateCommands();
}

void MainWindow::showExportFinished(bool cancelled, const QString &path, const QString &failure)
{
    updateCommands();
    m_tablePage->setProgress(0);
    if (cancelled)
        statusBar()->showMessage(QStringLiteral("Export cancelled; ") + path +
                                 QStringLiteral(" was left as it was"));
    else if (failure.isEmpty())
        // The grid's row count would otherwise be gone from the status line.
        statusBar()->showMessage(exportSummary(m_exportRecords, path, m_exportClock.elapsed()));
    else
        statusBar()->clearMessage();
    if (!failure.isEmpty())
        m_dialogs->showError(this, failure);
    emit exportFinished();
}
