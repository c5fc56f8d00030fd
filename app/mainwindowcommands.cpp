// The main window's commands: Open SQL, Save SQL, choosing the database, and
// the start of Create JavaScript File (Run SQL and the export's work are in
// mainwindowwork.cpp).
#include "app/mainwindow.h"

#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/schemapanel.h"
#include "app/sqlfile.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/gridloader.h"
#include "query/databasestring.h"
#include "query/queryerror.h"

#include <QStatusBar>

#include <algorithm>
#include <exception>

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
    if (!isServerDatabase(databaseString()))
        refreshSchema();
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

void MainWindow::reportRun(std::int64_t rows)
{
    QString message;
    if (m_dataset.fieldCount() > 0) {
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

void MainWindow::refreshSchema()
{
    // Only when the database box changed: a run reads the schema on its own
    // thread.
    if (m_run || m_export)
        return;
    try {
        // The box may name the database of the result on show (typed, run,
        // then confirmed): then the dataset's connection is the one the grid's
        // reader works on, and it serves one thread at a time.
        const GridLoader::Pause pause(m_resultModel->reader());
        m_dataset.setDatabase(databaseString());
        m_sqlPage->schemaPanel()->setTables(m_dataset.readSchema());
    } catch (const std::exception &e) {
        m_sqlPage->schemaPanel()->showProblem(QString::fromUtf8(e.what()));
    }
}

void MainWindow::showRows(const QString &table)
{
    if (m_run || m_export)
        return;
    m_sqlPage->setStatement(QStringLiteral("SELECT * FROM ") + table);
    runStatement();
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
