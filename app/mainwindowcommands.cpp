// The main window's commands on files and the database box: Open SQL, Save
// SQL and choosing the database (Run SQL and the export are in
// mainwindowwork.cpp).
#include "app/mainwindow.h"

#include "app/sqlfile.h"
#include "app/sqlpage.h"
#include "control/workbench.h"
#include "query/databasestring.h"

void MainWindow::openStatementFile()
{
    if (m_dialogs->openFile(this, m_openDialog))
        m_sqlPage->setStatement(loadSqlFile(m_openDialog.fileName, &m_sqlEncoding));
}

void MainWindow::openDatabase(const QString &database)
{
    m_sqlPage->setDatabase(database);
    // As at start: a server's tables wait for the first run, so that opening
    // one never asks for a login by itself.
    m_reportSchemaFailure = true;
    m_workbench->openDatabase(databaseString());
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

void MainWindow::refreshSchema()
{
    m_reportSchemaFailure = true;
    m_workbench->readSchema(databaseString());
}

void MainWindow::browseDatabaseFile()
{
    const QString current = m_sqlPage->database().trimmed();
    // An address (with its password, maybe) is no file name to offer.
    if (databaseKind(current.toStdString()) == DatabaseKind::SqliteFile)
        m_databaseDialog.fileName = current;
    if (m_dialogs->openFile(this, m_databaseDialog))
        openDatabase(m_databaseDialog.fileName);
}

std::string MainWindow::databaseString() const
{
    return m_sqlPage->database().trimmed().toStdString();
}
