// The main window's commands: Open SQL, Save SQL, Run SQL, choosing the
// database, and Create JavaScript File.
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/sqlfile.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "export/exportjob.h"
#include "query/databasestring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStatusBar>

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
    // No box for a failed run; its message stays on the status line until the
    // next run or export, so the user sees why the grid is empty.
    statusBar()->clearMessage();
    const WaitCursor wait;
    try {
        m_resultModel->clear();
        m_dataset.close();
        m_dataset.setStatement(m_sqlPage->statement().toStdString());
        m_dataset.setDatabase(databaseString());
        m_dataset.open();
        m_resultModel->setCursor(m_dataset.cloneCursor());
        m_tablePage->fitColumns();
        m_recentDatabases.remember(m_sqlPage->database());
        m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
    } catch (const std::exception &e) {
        m_resultModel->clear();
        m_dataset.close();
        statusBar()->showMessage(QString::fromUtf8(e.what()));
    }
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
