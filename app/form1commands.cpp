// The main window's commands: Open SQL, Save SQL, Run SQL, choosing the
// database, and Create JavaScript File.
#include "app/form1.h"

#include "app/pages.h"
#include "app/resultmodel.h"
#include "export/exportjob.h"
#include "query/databasestring.h"
#include "query/sqlfile.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>

#include <exception>

namespace {

constexpr int kRecentDatabases = 8;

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

void Form1::SpeedButton1Click()
{
    if (m_dialogs->openFile(this, OpenDialog1))
        TabSheet2->Memo1->setPlainText(loadSqlFile(OpenDialog1.fileName, &m_sqlEncoding));
}

void Form1::SpeedButton2Click()
{
    if (m_dialogs->saveFile(this, SaveDialog1))
        saveSqlFile(SaveDialog1.fileName, TabSheet2->Memo1->toPlainText(), m_sqlEncoding);
}

void Form1::SpeedButton3Click()
{
    // No box for a failed run; its message stays on the status line until the
    // next run or export, so the user sees why the grid is empty.
    StatusBar1->clearMessage();
    const WaitCursor wait;
    try {
        DataSource1->clear();
        Query1.close();
        Query1.setStatement(TabSheet2->Memo1->toPlainText().toStdString());
        Query1.setDatabase(databaseString());
        Query1.open();
        DataSource1->setCursor(Query1.cloneCursor());
        fitColumns();
        rememberDatabase(TabSheet2->ComboBox1->currentText().trimmed());
    } catch (const std::exception &e) {
        DataSource1->clear();
        Query1.close();
        StatusBar1->showMessage(QString::fromUtf8(e.what()));
    }
}

void Form1::SpeedButton5Click()
{
    const QString current = TabSheet2->ComboBox1->currentText().trimmed();
    if (!isServerDatabase(current.toStdString()))
        m_databaseDialog.fileName = current;
    if (m_dialogs->openFile(this, m_databaseDialog))
        TabSheet2->ComboBox1->setEditText(m_databaseDialog.fileName);
}

void Form1::fitColumns()
{
    // Wide enough for the first rows, but a long text must not push the
    // other columns out of sight.
    constexpr int kMaxColumnWidth = 240;
    QTableView *grid = TabSheet1->DBGrid1;
    grid->resizeColumnsToContents();
    for (int column = 0; column < DataSource1->columnCount(); ++column)
        grid->setColumnWidth(column, std::min(grid->columnWidth(column), kMaxColumnWidth));
}

std::string Form1::databaseString() const
{
    return TabSheet2->ComboBox1->currentText().trimmed().toStdString();
}

void Form1::rememberDatabase(const QString &database)
{
    if (database.isEmpty())
        return;
    // The list is shown and stored, so it never holds a password; the typed
    // text stays as it is for this run.
    const QString shown = QString::fromStdString(redactedDatabase(database.toStdString()));
    QComboBox *combo = TabSheet2->ComboBox1;
    const QString typed = combo->currentText();
    const int old = combo->findText(shown);
    if (old >= 0)
        combo->removeItem(old);
    combo->insertItem(0, shown);
    while (combo->count() > kRecentDatabases)
        combo->removeItem(combo->count() - 1);
    combo->setEditText(typed);
}

QStringList Form1::recentDatabases() const
{
    QStringList list;
    for (int i = 0; i < TabSheet2->ComboBox1->count(); ++i)
        list << TabSheet2->ComboBox1->itemText(i);
    return list;
}

void Form1::setProgress(int percent)
{
    // The export blocks the event loop, so the bar is painted by hand, and
    // only when it moves: a repaint per record would cost more than the write.
    const int value = std::clamp(percent, 0, 100);
    if (value == TabSheet1->ProgressBar1->value())
        return;
    TabSheet1->ProgressBar1->setValue(value);
    TabSheet1->ProgressBar1->repaint();
}

void Form1::SpeedButton4Click()
{
    // Throws "Cannot perform this operation on a closed dataset" when nothing
    // has run, before anything changes.
    Query1.recordCount();

    // Whatever happens from here on, the bar and the status line end cleared.
    struct Reset
    {
        Form1 *form;
        ~Reset()
        {
            form->TabSheet1->ProgressBar1->setValue(0);
            form->StatusBar1->clearMessage();
        }
    } reset{this};

    if (DataSource1->columnCount() < 1) {
        m_dialogs->showInformation(this, QStringLiteral("Table is empty! Check the SQL statement "
                                                        "or the existence of the database."));
        return;
    }
    if (!m_dialogs->saveFile(this, SaveDialog2))
        return;

    const QString path = SaveDialog2.fileName;
    StatusBar1->showMessage(QStringLiteral(" Writing ") + path + QStringLiteral(" file"));
    // Paint what the closed dialog covered before the export holds the event
    // loop; anything the grid fetches happens now, before the export's
    // reading thread takes over the connection.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const WaitCursor wait;
    ExportJob job(Query1, path.toStdString());
    job.onStarted = [this](const ExportCounts &counts) {
        TabSheet3->Label2->setText(QString::number(counts.fields));
        TabSheet3->Label4->setText(QString::number(counts.records));
    };
    job.onProgress = [this](int percent) { setProgress(percent); };
    job.run(m_format);
}
