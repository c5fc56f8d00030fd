// The main window's commands: Open SQL, Save SQL, choosing the database, and
// the start of Create JavaScript File (Run SQL and the export's work are in
// mainwindowwork.cpp).
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/sqlfile.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "query/databasestring.h"

#include <QStatusBar>

#include <exception>

void MainWindow::openStatementFile()
{
    if (m_dialogs->openFile(this, m_openDialog))
        m_sqlPage->setStatement(loadSqlFile(m_openDialog.fileName));
}

void MainWindow::openDatabase(const QString &database)
{
    m_sqlPage->setDatabase(database);
}

void MainWindow::loadStatementFile(const QString &path)
{
    guarded([this, &path] {
        m_sqlPage->setStatement(loadSqlFile(path));
        m_openDialog.fileName = path;
    });
}

void MainWindow::saveStatementFile()
{
    if (m_dialogs->saveFile(this, m_saveDialog))
        saveSqlFile(m_saveDialog.fileName, m_sqlPage->statement());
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
    if (m_export || m_run)
        return;
    // Throws "Cannot perform this operation on a closed dataset" when nothing
    // has run, before anything changes.
    m_dataset.recordCount();
    if (m_resultModel->columnCount() < 1) {
        m_dialogs->showInformation(this, QStringLiteral("Table is empty! Check the SQL statement "
                                                        "or the existence of the database."));
        statusBar()->clearMessage();
        return;
    }
    if (!m_dialogs->saveFile(this, m_exportDialog)) {
        statusBar()->clearMessage();
        return;
    }
    // The bar, the status line and the counters follow the export's thread;
    // finishExport() clears them when it ends.
    startExport(m_exportDialog.fileName);
}
