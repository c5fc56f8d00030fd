// The main window's commands: Open SQL, Save SQL, Run SQL, choosing the
// database, and Create JavaScript File.
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/schemapanel.h"
#include "app/sqlfile.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "export/exportjob.h"
#include "query/databasestring.h"
#include "query/queryerror.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <exception>

namespace {

// Shows the wait cursor while a command blocks the window.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

void MainWindow::openStatementFile()
{
    if (m_dialogs->openFile(this, m_openDialog))
        m_sqlPage->setStatement(loadSqlFile(m_openDialog.fileName, &m_sqlEncoding));
}

void MainWindow::openDatabase(const QString &database)
{
    m_sqlPage->setDatabase(database);
}

void MainWindow::loadStatementFile(const QString &path)
{
    guarded([this, &path] {
        m_sqlPage->setStatement(loadSqlFile(path, &m_sqlEncoding));
        m_openDialog.fileName = path;
    });
}

void MainWindow::saveStatementFile()
{
    if (m_dialogs->saveFile(this, m_saveDialog))
        saveSqlFile(m_saveDialog.fileName, m_sqlPage->statement(), m_sqlEncoding);
}

void MainWindow::runStatement()
{
    // No box for a failed run; its message stays on the status line (whole
    // in its tooltip) and under the editor until the next run, so the user
    // sees why the grid is empty.
    statusBar()->clearMessage();
    statusBar()->setToolTip(QString());
    m_sqlPage->clearFailure();
    const WaitCursor wait;
    const std::string statement = m_sqlPage->statement().toStdString();
    try {
        m_resultModel->clear();
        m_dataset.close();
        m_dataset.setStatement(statement);
        m_dataset.setDatabase(databaseString());
        m_dataset.open();
        m_resultModel->setCursor(m_dataset.cloneCursor());
        m_tablePage->fitColumns();
        m_recentDatabases.remember(m_sqlPage->database());
        m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
        reportRun();
    } catch (const QueryError &e) {
        m_resultModel->clear();
        m_dataset.close();
        reportFailure(QString::fromUtf8(e.what()), e.offset());
    } catch (const std::exception &e) {
        m_resultModel->clear();
        m_dataset.close();
        reportFailure(QString::fromUtf8(e.what()), -1);
    }
    // A run may have created, dropped or attached tables.
    refreshSchema(false);
}

void MainWindow::reportRun()
{
    QString message;
    if (m_dataset.fieldCount() > 0) {
        const std::int64_t rows = m_dataset.recordCount();
        message = rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
    } else {
        const std::int64_t changed = std::max<std::int64_t>(0, m_dataset.changedRows());
        message = changed == 1 ? QStringLiteral("1 row changed")
                               : QStringLiteral("%1 rows changed").arg(changed);
    }
    statusBar()->showMessage(message);
}

void MainWindow::reportFailure(const QString &message, int byteOffset)
{
    statusBar()->showMessage(message);
    statusBar()->setToolTip(message);
    // The engine counts bytes of the UTF-8 text; the editor counts characters.
    int position = -1;
    if (byteOffset >= 0) {
        const QByteArray text = m_dataset.statement().c_str();
        position = int(QString::fromUtf8(text.left(byteOffset)).size());
    }
    m_sqlPage->showFailure(message, position);
}

void MainWindow::refreshSchema(bool mayConnect)
{
    // Reading never touches the result: the grid reads through a cursor of
    // its own, which keeps its engine handle when the connection changes.
    try {
        m_dataset.setDatabase(databaseString());
        if (!mayConnect && !m_dataset.isConnected()) {
            m_sqlPage->schemaPanel()->clear();
            return;
        }
        m_sqlPage->schemaPanel()->setTables(m_dataset.readSchema());
    } catch (const std::exception &e) {
        m_sqlPage->schemaPanel()->showProblem(QString::fromUtf8(e.what()));
    }
}

void MainWindow::showRows(const QString &table)
{
    m_sqlPage->setStatement(QStringLiteral("SELECT * FROM ") + table);
    runStatement();
}

void MainWindow::browseDatabaseFile()
{
    const QString current = m_sqlPage->database().trimmed();
    if (!isServerDatabase(current.toStdString()))
        m_databaseDialog.fileName = current;
    if (m_dialogs->openFile(this, m_databaseDialog))
        m_sqlPage->setDatabase(m_databaseDialog.fileName);
}

std::string MainWindow::databaseString() const
{
    return m_sqlPage->database().trimmed().toStdString();
}

void MainWindow::exportJavaScript()
{
    // Throws "Cannot perform this operation on a closed dataset" when nothing
    // has run, before anything changes.
    m_dataset.recordCount();

    // Whatever happens from here on, the bar and the status line end cleared.
    struct Reset
    {
        MainWindow *window;
        ~Reset()
        {
            window->m_tablePage->setProgress(0);
            window->statusBar()->clearMessage();
        }
    } reset{this};

    if (m_resultModel->columnCount() < 1) {
        m_dialogs->showInformation(this, QStringLiteral("Table is empty! Check the SQL statement "
                                                        "or the existence of the database."));
        return;
    }
    if (!m_dialogs->saveFile(this, m_exportDialog))
        return;

    const QString path = m_exportDialog.fileName;
    statusBar()->showMessage(QStringLiteral(" Writing ") + path + QStringLiteral(" file"));
    // Paint what the closed dialog covered before the export holds the event
    // loop; anything the grid fetches happens now, before the export's
    // reading thread takes over the connection.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const WaitCursor wait;
    ExportJob job(m_dataset, path.toStdString());
    job.onStarted = [this](const ExportCounts &counts) {
        m_infoPage->setCounts(counts.fields, counts.records);
    };
    job.onProgress = [this](int percent) { m_tablePage->setProgress(percent); };
    job.run(m_format);
}
