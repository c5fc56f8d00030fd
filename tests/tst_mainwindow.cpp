// The real main window on the offscreen platform, driven through its buttons,
// with every dialog answered through the Dialogs seam.
#include "app/aboutdialog.h"
#include "app/dialogs.h"
#include "app/infopage.h"
#include "app/mainwindow.h"
#include "app/resultgrid.h"
#include "app/resultmodel.h"
#include "app/schemapanel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/workbench.h"
#include "fakedialogs.h"
#include "otheruser.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <deque>
#include <sys/stat.h>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// A caption as shown: the accelerator's marker is drawn as an underline.
QString shown(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// The toolbar button that shows `caption`, as a person finds it.
QToolButton *buttonShowing(QWidget *window, const QString &caption)
{
    for (QToolButton *button : window->findChildren<QToolButton *>())
        if (shown(button->text()) == caption)
            return button;
    qFatal("no button %s", qPrintable(caption));
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout();
    void runFillsGrid();
    void gridCells();
    void gridCountsEveryRowAtOnce();
    void sqlPageShowsTheResult();
    void resultSplitRemembered();
    void runTurnsIntoStop();
    void failedRunSaysWhy();
    void failureKeepsItsLines();
    void addressPasswordNeverShownOrStored_data();
    void addressPasswordNeverShownOrStored();
    void exportWritesFile();
    void exportCancelChangesNothing();
    void emptyTableNotice();
    void failedExportSaysWhy();
    void exportOptionsReachTheFile();
    void fileTypeReachesTheJob();
    void refusedPrefixAsksNothing();
    void exportOptionsRemembered();
    void openAndSaveSql();
    void startsOnArgument();
    void settingsRoundTrip();
    void unwritableSettingsKeepWindowOpen();
    void unreadableSettingsAreKept_data();
    void unreadableSettingsAreKept();
    void aboutBox();
    void accelerators();
    void programIcon();
    void restoredGeometryFitsScreen_data();
    void restoredGeometryFitsScreen();
    void messageBoxes();
    void withPeriod_data();
    void withPeriod();
    void applicationTitleFromPath();

private:
    MainWindow *window();
    // The window's parts, found as a user's tools would find them: by type
    // and object name in the widget tree.
    SqlPage *sqlPage() { return window()->findChild<SqlPage *>("sqlPage"); }
    TablePage *tablePage() { return window()->findChild<TablePage *>("tablePage"); }
    InfoPage *infoPage() { return window()->findChild<InfoPage *>("infoPage"); }
    // The work behind the window, driven and watched directly.
    Workbench *workbench() { return window()->findChild<Workbench *>("workbench"); }
    void run(const QString &statement, const QString &database = QString());
    void waitForRun();
    void exportTo(const QString &path);
    QString statusText() { return window()->statusBar()->currentMessage(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

MainWindow *TestMainWindow::window()
{
    if (!m_window) {
        m_window = std::make_unique<MainWindow>(m_dir->filePath("settings.ini"), m_dialogs.get());
        m_window->show();
    }
    return m_window.get();
}

// Runs the statement and waits until it has opened, failed or stopped, and,
// for a small result, until the grid has read all of it.
void TestMainWindow::run(const QString &statement, const QString &database)
{
    sqlPage()->setStatement(statement);
    sqlPage()->setDatabase(database);
    emit sqlPage()->runRequested();
    waitForRun();
}

void TestMainWindow::waitForRun()
{
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "the statement did not end", 30000);
    auto *grid = qobject_cast<ResultModel *>(tablePage()->model());
    if (workbench()->hasResult() && grid->rowCount() < 100000)
        QTRY_VERIFY2_WITH_TIMEOUT(grid->isComplete(), "the grid did not read its rows", 30000);
}

// Exports into `path` and waits until the export has ended.
void TestMainWindow::exportTo(const QString &path)
{
    m_dialogs->saveAnswers.push_back(path);
    emit tablePage()->exportRequested();
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 30000);
}

void TestMainWindow::layout()
{
    MainWindow *w = window();
    QCOMPARE(w->windowTitle(), "Zarno - 1.0");
    QCOMPARE(w->height(), 375);
    auto *pages = qobject_cast<QTabWidget *>(w->centralWidget());
    QVERIFY2(pages, "the pages do not fill the window");
    QCOMPARE(pages->count(), 3);
    QCOMPARE(shown(pages->tabText(0)), "Table");
    QCOMPARE(shown(pages->tabText(1)), "SQL Statement");
    QCOMPARE(shown(pages->tabText(2)), "Info");
    QCOMPARE(pages->currentIndex(), 0);

    const struct
    {
        const char *caption, *hint;
    } buttons[] = {{"Open SQL", "Open SQL File"},
                   {"Save SQL", "Save SQL File"},
                   {"Run SQL", "Run SQL"},
                   {"Create JavaScript File", "Create JavaScript File"}};
    for (const auto &b : buttons) {
        QToolButton *button = buttonShowing(w, QString::fromLatin1(b.caption));
        QCOMPARE(button->toolTip(), QString::fromLatin1(b.hint));
        QVERIFY2(!button->icon().isNull(), b.caption);
    }
    QStringList labels;
    for (QLabel *label : sqlPage()->findChildren<QLabel *>())
        labels << shown(label->text());
    QVERIFY2(labels.contains("Database:"), qPrintable(labels.join(", ")));

    // The .js file's options fit beside the export button at the designed
    // width (a toolbar hides what it cannot show).
    for (const char *option : {"fieldNamesBox", "prefixEdit", "isoValuesBox"}) {
        auto *widget = tablePage()->findChild<QWidget *>(option);
        QVERIFY2(widget && widget->isVisibleTo(tablePage()), option);
        QVERIFY2(widget->geometry().right() < tablePage()->width(), option);
    }

    QCOMPARE(infoPage()->fieldsText(), "0");
    QCOMPARE(infoPage()->rowsText(), "0");
    QCOMPARE(tablePage()->progress(), 0);
    QCOMPARE(tablePage()->model()->columnCount(), 0);
    QVERIFY(statusText().isEmpty());
    QCOMPARE(shown(w->findChild<QAction *>("aboutAction")->text()), "Zarno 1.0");
}

void TestMainWindow::runFillsGrid()
{
    run("SELECT id, name FROM customers\nORDER BY id");
    QVERIFY2(workbench()->hasResult(), qPrintable(statusText()));
    QAbstractItemModel *grid = tablePage()->model();
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), "id");
    QCOMPARE(grid->headerData(1, Qt::Horizontal).toString(), "name");
    QVERIFY(grid->rowCount() > 0);
    QCOMPARE(grid->index(0, 0).data().toString(), "1");
    QVERIFY(grid->flags(grid->index(0, 0)).testFlag(Qt::ItemIsEditable) == false);
    // Once the grid has every row, the run holds nothing open: the status
    // line stops saying that rows are loading.
    QLabel *loading = nullptr;
    for (QLabel *label : window()->statusBar()->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Loading rows…"))
            loading = label;
    QVERIFY(loading);
    QTRY_VERIFY(loading->isHidden());
    // The page the user is on does not change.
    QCOMPARE(qobject_cast<QTabWidget *>(window()->centralWidget())->currentIndex(), 0);

    // Running again reruns the statement; the database string is kept as recent.
    const QString file = m_dir->filePath("one.sqlite");
    QVERIFY(
        testsupport::makeSqliteFile(file, "CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (42)"));
    run("SELECT x FROM t", file);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->index(0, 0).data().toString(), "42");
    QCOMPARE(sqlPage()->recentDatabases(), QStringList{file});
}

void TestMainWindow::gridCells()
{
    const QString file = m_dir->filePath("kinds.sqlite");
    QVERIFY(testsupport::makeSqliteFile(
        file, "CREATE TABLE t(m CLOB, b BLOB, name TEXT, n INTEGER);"
              "INSERT INTO t VALUES ('long text', x'0001', 'it''s', -9223372036854775808);"
              "INSERT INTO t VALUES (NULL, NULL, NULL, NULL)"));
    run("SELECT * FROM t", file);
    QAbstractItemModel *grid = tablePage()->model();
    QCOMPARE(grid->rowCount(), 2);
    const QStringList first = {"long text", "2 bytes: 00 01", "it's", "-9223372036854775808"};
    // NULL is shown as such; copying it still gives no text.
    const QStringList second = {"NULL", "NULL", "NULL", "NULL"};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(grid->index(0, column).data().toString(), first[column]);
        QCOMPARE(grid->index(1, column).data().toString(), second[column]);
    }
}

void TestMainWindow::gridCountsEveryRowAtOnce()
{
    // Guards the grid that grew 200 rows at a time: its scrollbar spans the
    // whole result as soon as the result opens.
    sqlPage()->setStatement("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 1000000) SELECT i FROM n");
    emit sqlPage()->runRequested();
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "the statement did not end", 30000);
    QAbstractItemModel *grid = tablePage()->model();
    QVERIFY2(grid->rowCount() == 1000000, qPrintable(QString::number(grid->rowCount())));
    QVERIFY2(!grid->canFetchMore({}), "the grid still fetches in batches");
}

// Run, look, edit, Run, all on the SQL page: its grid under the editor shows
// the Table page's model, and the page stays as it is.
void TestMainWindow::sqlPageShowsTheResult()
{
    auto *pages = qobject_cast<QTabWidget *>(window()->centralWidget());
    pages->setCurrentWidget(sqlPage());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    ResultGrid *grid = sqlPage()->resultGrid();
    QVERIFY2(grid && grid->isVisible(), "no result grid on the SQL page");
    QCOMPARE(grid->model(), tablePage()->model());
    QVERIFY2(grid != tablePage()->grid(), "the Table page lost its grid");
    // Under the editor, beside the schema panel, in a splitter.
    auto *editor = sqlPage()->findChild<QPlainTextEdit *>();
    const QRect editorBox(editor->mapTo(sqlPage(), QPoint()), editor->size());
    const QRect gridBox(grid->mapTo(sqlPage(), QPoint()), grid->size());
    QVERIFY2(gridBox.top() >= editorBox.bottom(), "the grid is not under the editor");
    QVERIFY(qobject_cast<QSplitter *>(grid->parentWidget()));
    QVERIFY2(gridBox.right() < sqlPage()->schemaPanel()->mapTo(sqlPage(), QPoint()).x(),
             "the grid is not beside the schema panel");

    run("SELECT id, name FROM customers ORDER BY id");
    QCOMPARE(pages->currentWidget(), sqlPage());
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), "name");
    const QModelIndex first = grid->model()->index(0, 0);
    QCOMPARE(first.data().toString(), "1");
    QVERIFY2(grid->viewport()->rect().contains(grid->visualRect(first)),
             "the first row is not in view");

    // Edit, Run again: the grid follows.
    run("SELECT 'again' AS word");
    QCOMPARE(pages->currentWidget(), sqlPage());
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), "again");
}

void TestMainWindow::resultSplitRemembered()
{
    const QString ini = m_dir->filePath("settings.ini");
    auto *pages = qobject_cast<QTabWidget *>(window()->centralWidget());
    pages->setCurrentWidget(sqlPage());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    auto *splitter = sqlPage()->findChild<QSplitter *>("resultSplitter");
    QVERIFY(splitter);
    // As designed, the grid has more of the height than the editor.
    QList<int> heights = splitter->sizes();
    QVERIFY2(heights.size() == 2 && heights[0] > 0 && heights[0] < heights[1],
             qPrintable(QStringLiteral("%1, %2").arg(heights.value(0)).arg(heights.value(1))));
    const int total = heights[0] + heights[1];
    splitter->setSizes({total - 60, 60});
    heights = splitter->sizes();
    QVERIFY(window()->close());
    QVERIFY2(readAll(ini).contains(
                 QStringLiteral("\r\nSQLSplit=%1,%2\r\n").arg(heights[0]).arg(heights[1]).toUtf8()),
             readAll(ini).constData());

    // Stored whether or not the page is shown at the next close.
    m_window.reset();
    QVERIFY(window()->close());
    QVERIFY2(readAll(ini).contains(
                 QStringLiteral("\r\nSQLSplit=%1,%2\r\n").arg(heights[0]).arg(heights[1]).toUtf8()),
             readAll(ini).constData());

    m_window.reset();
    qobject_cast<QTabWidget *>(window()->centralWidget())->setCurrentWidget(sqlPage());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    splitter = sqlPage()->findChild<QSplitter *>("resultSplitter");
    QCOMPARE(splitter->sizes(), heights);
    QCOMPARE(window()->height(), 375);
}

// Run SQL is Stop SQL while the statement runs, and the status line's Stop
// stays beside it.
void TestMainWindow::runTurnsIntoStop()
{
    auto *pages = qobject_cast<QTabWidget *>(window()->centralWidget());
    pages->setCurrentWidget(sqlPage());
    QToolButton *run = buttonShowing(sqlPage(), "Run SQL");
    const QImage runImage = run->icon().pixmap(16, 16).toImage();
    QCOMPARE(run->toolTip(), "Run SQL");

    sqlPage()->setStatement("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 2000000000) SELECT count(*) FROM n");
    run->click();
    QVERIFY2(workbench()->isRunning(), qPrintable(statusText()));
    QCOMPARE(shown(run->text()), "Stop SQL");
    QCOMPARE(run->toolTip(), "Stop the statement (Esc)");
    QVERIFY2(run->icon().pixmap(16, 16).toImage() != runImage, "Stop SQL shows the run arrow");
    QVERIFY2(run->isEnabled(), "Stop SQL is off");
    QToolButton *statusStop = nullptr;
    for (QToolButton *button : window()->statusBar()->findChildren<QToolButton *>())
        if (shown(button->text()) == "Stop")
            statusStop = button;
    QVERIFY2(statusStop && statusStop->isVisible(), "the status line's Stop is gone");
    // While it runs, no Alt key does two things either.
    QMap<QString, QString> byKey;
    QList<QToolButton *> reachable = sqlPage()->findChildren<QToolButton *>();
    reachable << statusStop;
    for (QToolButton *button : reachable) {
        const QString key = QKeySequence::mnemonic(button->text()).toString();
        if (key.isEmpty() || !button->isEnabled())
            continue;
        QVERIFY2(!byKey.contains(key),
                 qPrintable(key + " is both " + byKey.value(key) + " and " + button->text()));
        byKey.insert(key, button->text());
    }
    QCOMPARE(QKeySequence::mnemonic(run->text()), QKeySequence(Qt::ALT | Qt::Key_Q));

    // A run asked for again meanwhile (F5) changes nothing.
    emit sqlPage()->runRequested();
    QVERIFY(workbench()->isRunning());

    run->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "Stop SQL did not stop", 10000);
    QCOMPARE(statusText(), "Stopped");
    QCOMPARE(shown(run->text()), "Run SQL");
    QCOMPARE(run->toolTip(), "Run SQL");
    QCOMPARE(run->icon().pixmap(16, 16).toImage(), runImage);
    QVERIFY(!statusStop->isVisible());

    // Clicked again, it runs.
    sqlPage()->setStatement("SELECT 'ran' AS a");
    run->click();
    waitForRun();
    QCOMPARE(tablePage()->model()->index(0, 0).data().toString(), "ran");

    // While an export writes, Run SQL is off, and it is no Stop SQL.
    m_dialogs->saveAnswers.push_back(m_dir->filePath("out.js"));
    emit tablePage()->exportRequested();
    QVERIFY(workbench()->isExporting());
    QVERIFY(!run->isEnabled());
    QCOMPARE(shown(run->text()), "Run SQL");
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 30000);
    QVERIFY(run->isEnabled());
}

void TestMainWindow::failedRunSaysWhy()
{
    run("SELECT 1");
    run("SELECT * FROM no_such_table");
    QVERIFY(!workbench()->hasResult());
    QVERIFY2(statusText().contains("no_such_table"), qPrintable(statusText()));
    QCOMPARE(tablePage()->model()->columnCount(), 0);
    QVERIFY2(m_dialogs->errors.isEmpty(), "a failed run showed a box");

    // The export then reports the closed dataset and asks for no file.
    exportTo(m_dir->filePath("never.js"));
    QCOMPARE(m_dialogs->errors, QStringList{"Cannot perform this operation on a closed dataset"});
    QVERIFY(m_dialogs->asked.isEmpty());

    run("SELECT 1");
    QVERIFY(workbench()->hasResult());
    QCOMPARE(statusText(), "1 row");
    QVERIFY2(sqlPage()->failureText().isEmpty(), "the old failure is still shown");
}

void TestMainWindow::failureKeepsItsLines()
{
    const QString database = m_dir->filePath("corrupt.db");
    QVERIFY(testsupport::makeSqliteFile(database, testsupport::kCorruptSchemaScript));
    run("SELECT * FROM t", database);
    QVERIFY(!workbench()->hasResult());
    // The message area shows SQLite's whole text; only zarno-export cuts it to a line.
    QVERIFY2(sqlPage()->failureText().contains("unrecognized token: \"'oops\n  here\""),
             qPrintable(sqlPage()->failureText()));
}

void TestMainWindow::addressPasswordNeverShownOrStored_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    // Regression: each was taken for an SQLite file name, and its password was
    // shown in the message and written to Database= and RecentDatabases=.
    QTest::newRow("mysqlx") << "mysqlx://ann:hunter2@127.0.0.1/shop"
                            << "Zarno cannot open mysqlx:// addresses: mysqlx://ann@127.0.0.1/shop"
                            << "mysqlx://ann@127.0.0.1/shop";
    QTest::newRow("jdbc") << "jdbc:postgresql://127.0.0.1/shop?user=ann&password=hunter2"
                          << "Zarno cannot open jdbc:postgresql:// addresses"
                          << "jdbc:postgresql://127.0.0.1/shop?user=ann";
    QTest::newRow("upper-case scheme") << "POSTGRESQL://ann:hunter2@127.0.0.1:1/shop"
                                       << "127.0.0.1"
                                       << "postgresql://ann@127.0.0.1:1/shop";
}

void TestMainWindow::addressPasswordNeverShownOrStored()
{
    QFETCH(QString, database);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    run("SELECT 1", database);
    QVERIFY(!workbench()->hasResult());
    QVERIFY2(statusText().contains(shown), qPrintable(statusText()));
    QVERIFY2(!statusText().contains("hunter2") && !sqlPage()->failureText().contains("hunter2"),
             qPrintable(sqlPage()->failureText()));
    QVERIFY(window()->close());
    const QByteArray ini = readAll(m_dir->filePath("settings.ini"));
    QVERIFY2(!ini.contains("hunter2"), ini.constData());
    QVERIFY2(ini.contains("Database=" + stored.toUtf8() + "\r\n"), ini.constData());
}

void TestMainWindow::exportWritesFile()
{
    run("SELECT 1 AS a, 'x\"y' AS b UNION ALL SELECT 2, NULL");
    QStringList statuses;
    connect(window()->statusBar(), &QStatusBar::messageChanged, this,
            [&statuses](const QString &text) { statuses << text; });
    QSignalSpy progress(tablePage()->findChild<QProgressBar *>(), &QProgressBar::valueChanged);

    const QString path = m_dir->filePath("out.js");
    writeAll(path, "an older file");
    exportTo(path);
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));

    QCOMPARE(m_dialogs->asked.size(), 1);
    // The original two file types first, as they were, then the other formats.
    QCOMPARE(m_dialogs->asked[0].filters,
             (QStringList{"JavaScript File (*.js)", "*.all (*)", "JSON (*.json)",
                          "ES module (*.mjs)", "CSV (*.csv)"}));
    QCOMPARE(m_dialogs->asked[0].defaultSuffix, "js");
    QVERIFY(m_dialogs->asked[0].suffixForFilter);
    QCOMPARE(m_dialogs->asked[0].suffixForFilter("CSV (*.csv)"), "csv");
    QCOMPARE(m_dialogs->asked[0].suffixForFilter("*.all (*)"), "js");

    QList<QByteArray> lines = readAll(path).split('\n');
    QVERIFY2(lines.size() > 2 && lines[1].startsWith("   "), "line 2 is no credit line");
    lines.removeAt(1);
    QCOMPARE(lines.join('\n'), QByteArray("/* Created by Zarno - JavaScript generator\r\n"
                                          "   Database information: Fields:  2\r\n"
                                          "                               Records: 2 */\r\n"
                                          "\r\n"
                                          "var fields =2;\r\n"
                                          "var recs =2;\r\n"
                                          "var record0 = new Array(recs); \r\n"
                                          "var record1 = new Array(recs); \r\n"
                                          "/* */ \r\n"
                                          "record0[0] = \"1\"; record1[0] = \"x\\\"y\"; \r\n"
                                          "record0[1] = \"2\"; record1[1] = \"\"; \r\n"));

    QCOMPARE(infoPage()->fieldsText(), "2");
    QCOMPARE(infoPage()->rowsText(), "2");
    QCOMPARE(statuses.size(), 2);
    QCOMPARE(statuses[0], " Writing " + path + " file");
    QVERIFY2(statuses[1].startsWith("Wrote 2 rows to " + path + " in "), qPrintable(statuses[1]));
    QList<int> values;
    for (const QList<QVariant> &args : progress)
        values << args[0].toInt();
    QCOMPARE(values, (QList<int>{50, 100, 0}));
    QCOMPARE(QDir(m_dir->path()).entryList({"*.js*"}, QDir::Files), QStringList{"out.js"});

    // The grid keeps its rows: it reads through a cursor of its own.
    QCOMPARE(tablePage()->model()->rowCount(), 2);
}

void TestMainWindow::exportCancelChangesNothing()
{
    run("SELECT 1 AS a");
    m_dialogs->saveAnswers.push_back(QString());
    buttonShowing(window(), "Create JavaScript File")->click();
    QCOMPARE(m_dialogs->asked.size(), 1);
    QVERIFY(m_dialogs->errors.isEmpty());
    QCOMPARE(infoPage()->fieldsText(), "0");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(statusText().isEmpty());
}

void TestMainWindow::emptyTableNotice()
{
    // A statement that runs but gives no column.
    run("CREATE TEMP TABLE scratch(x)");
    QVERIFY2(workbench()->hasResult(), qPrintable(statusText()));
    exportTo(m_dir->filePath("never.js"));
    QCOMPARE(
        m_dialogs->notices,
        QStringList{"Table is empty! Check the SQL statement or the existence of the database."});
    QVERIFY(m_dialogs->asked.isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath("never.js")));
}

void TestMainWindow::failedExportSaysWhy()
{
    run("SELECT 1 AS a");
    const QString path = m_dir->filePath("no/such/dir/out.js");
    exportTo(path);
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors[0].contains(path), qPrintable(m_dialogs->errors[0]));
    QCOMPARE(infoPage()->fieldsText(), "0");
    QCOMPARE(tablePage()->progress(), 0);
    QVERIFY(statusText().isEmpty());
}

// The options beside the export button, set as a person sets them, reach
// the file: a prefix before every name, the field names, ISO values.
void TestMainWindow::exportOptionsReachTheFile()
{
    run("SELECT since, credit FROM customers WHERE id = 5");
    tablePage()->findChild<QCheckBox *>("fieldNamesBox")->click();
    tablePage()->findChild<QCheckBox *>("isoValuesBox")->click();
    auto *prefix = tablePage()->findChild<QLineEdit *>("prefixEdit");
    prefix->setFocus();
    QTest::keyClicks(prefix, "win_");
    const QString path = m_dir->filePath("options.js");
    m_dialogs->filterAnswers.push_back("JavaScript File (*.js)");
    exportTo(path);
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
    const QByteArray file = readAll(path);
    QVERIFY2(file.endsWith("                               Records: 1 */\r\n"
                           "\r\n"
                           "var win_fields =2;\r\n"
                           "var win_recs =1;\r\n"
                           "var win_names =[\"since\", \"credit\"];\r\n"
                           "var win_record0 = new Array(win_recs); \r\n"
                           "var win_record1 = new Array(win_recs); \r\n"
                           "/* */ \r\n"
                           "win_record0[0] = \"2022-08-19\"; win_record1[0] = \"-250.75\"; \r\n"),
             file.constData());

    // Options off again: the plain file, byte for byte as before.
    tablePage()->findChild<QCheckBox *>("fieldNamesBox")->click();
    tablePage()->findChild<QCheckBox *>("isoValuesBox")->click();
    prefix->clear();
    exportTo(path);
    QVERIFY(readAll(path).endsWith("var fields =2;\r\n"
                                   "var recs =1;\r\n"
                                   "var record0 = new Array(recs); \r\n"
                                   "var record1 = new Array(recs); \r\n"
                                   "/* */ \r\n"
                                   "record0[0] = \"8/19/22\"; record1[0] = \"-250.75\"; \r\n"));
}

// The file type chosen in the dialog picks the writer: the JSON type writes
// JSON (or, while that writer is still to come, fails with its message),
// never the JavaScript file, whatever the name.
void TestMainWindow::fileTypeReachesTheJob()
{
    run("SELECT id, name FROM customers WHERE id < 3");
    const QString path = m_dir->filePath("data.json");
    m_dialogs->filterAnswers.push_back("JSON (*.json)");
    exportTo(path);
    if (m_dialogs->errors.isEmpty()) {
        QJsonParseError error;
        QVERIFY(QJsonDocument::fromJson(readAll(path), &error).isArray());
    } else {
        QCOMPARE(m_dialogs->errors, QStringList{"JSON files cannot be written yet"});
        QVERIFY(!QFile::exists(path));
    }

    // The JavaScript type writes the JavaScript file, even under a .json name.
    m_dialogs->errors.clear();
    m_dialogs->filterAnswers.push_back("JavaScript File (*.js)");
    exportTo(path);
    QCOMPARE(m_dialogs->asked.last().selectedFilter, "JSON (*.json)"); // as chosen last time
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
    QVERIFY(readAll(path).startsWith("/* Created by Zarno - JavaScript generator\r\n"));
}

void TestMainWindow::refusedPrefixAsksNothing()
{
    run("SELECT 1 AS a");
    tablePage()->setPrefix("2nd");
    emit tablePage()->exportRequested();
    QCOMPARE(m_dialogs->errors, QStringList{"The prefix \"2nd\" must start with a letter, '_' or "
                                            "'$' to begin a JavaScript variable name"});
    QVERIFY(m_dialogs->asked.isEmpty());
    QVERIFY(!workbench()->isExporting());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// The file type and the options come back with the next start.
void TestMainWindow::exportOptionsRemembered()
{
    run("SELECT 1 AS a");
    tablePage()->findChild<QCheckBox *>("fieldNamesBox")->setChecked(true);
    tablePage()->findChild<QLineEdit *>("prefixEdit")->setText("$kept");
    tablePage()->findChild<QCheckBox *>("isoValuesBox")->setChecked(true);
    m_dialogs->filterAnswers.push_back("CSV (*.csv)");
    exportTo(m_dir->filePath("a.csv"));
    QVERIFY(window()->close());
    const QByteArray ini = readAll(m_dir->filePath("settings.ini"));
    QVERIFY2(ini.contains("\r\nExportFileType=csv\r\nExportFieldNames=1\r\n"
                          "ExportPrefix=$kept\r\nExportIsoValues=1\r\n"),
             ini.constData());

    m_window.reset();
    QVERIFY(tablePage()->fieldNames());
    QCOMPARE(tablePage()->prefix(), "$kept");
    QVERIFY(tablePage()->isoValues());
    run("SELECT 1 AS a");
    m_dialogs->saveAnswers.push_back(QString()); // cancelled
    emit tablePage()->exportRequested();
    QCOMPARE(m_dialogs->asked.last().selectedFilter, "CSV (*.csv)");
    QCOMPARE(m_dialogs->asked.last().fileName, m_dir->filePath("a.csv"));
}

void TestMainWindow::openAndSaveSql()
{
    const QString in = m_dir->filePath("in.sql");
    writeAll(in, QByteArray("SELECT 1\r\nFROM a\rJOIN b\nWHERE 1\0tail", 35));
    m_dialogs->openAnswers = {in};
    buttonShowing(window(), "Open SQL")->click();
    QCOMPARE(sqlPage()->statement(), "SELECT 1\nFROM a\nJOIN b\nWHERE 1");

    // Cancel and a missing file both leave the editor as it is.
    const QString missing = m_dir->filePath("missing.sql");
    m_dialogs->openAnswers = {QString(), missing};
    emit sqlPage()->openRequested();
    emit sqlPage()->openRequested();
    QCOMPARE(sqlPage()->statement(), "SELECT 1\nFROM a\nJOIN b\nWHERE 1");
    QCOMPARE(m_dialogs->errors,
             QStringList{"Cannot open file " + missing + ": No such file or directory"});
    // Regression: a file without end was read until the memory ran out.
    m_dialogs->openAnswers = {"/dev/zero"};
    emit sqlPage()->openRequested();
    QCOMPARE(sqlPage()->statement(), "SELECT 1\nFROM a\nJOIN b\nWHERE 1");
    QCOMPARE(m_dialogs->errors.last(),
             "Cannot open file /dev/zero: the statement file is larger than 256 MiB");

    const QString out = m_dir->filePath("out.sql");
    m_dialogs->saveAnswers = {out};
    buttonShowing(window(), "Save SQL")->click();
    QCOMPARE(readAll(out), QByteArray("SELECT 1\r\nFROM a\r\nJOIN b\r\nWHERE 1"));
    QCOMPARE(m_dialogs->asked.last().defaultSuffix, "SQL");
}

void TestMainWindow::startsOnArgument()
{
    // `zarno FILE.sql`: the file in the editor, and Open SQL starts there.
    const QString sql = m_dir->filePath("report.sql");
    writeAll(sql, "SELECT id\r\nFROM customers");
    window()->loadStatementFile(sql);
    QCOMPARE(sqlPage()->statement(), "SELECT id\nFROM customers");
    emit sqlPage()->openRequested();
    QCOMPARE(m_dialogs->asked.last().fileName, sql);

    // `zarno DATABASE`: Run SQL runs the editor's statement on it.
    const QString db = m_dir->filePath("shop.db");
    QVERIFY(testsupport::makeSqliteFile(db, "CREATE TABLE customers(id); INSERT INTO customers "
                                            "VALUES (7)"));
    window()->openDatabase(db);
    QCOMPARE(sqlPage()->database(), db);
    emit sqlPage()->runRequested();
    waitForRun();
    QAbstractItemModel *grid = tablePage()->model();
    QVERIFY2(grid->rowCount() == 1, qPrintable(statusText()));
    QCOMPARE(grid->index(0, 0).data().toString(), "7");

    // A statement file that cannot be read is said in the error box.
    const QString missing = m_dir->filePath("missing.sql");
    window()->loadStatementFile(missing);
    QCOMPARE(m_dialogs->errors,
             QStringList{"Cannot open file " + missing + ": No such file or directory"});
    QCOMPARE(sqlPage()->statement(), "SELECT id\nFROM customers");
}

void TestMainWindow::settingsRoundTrip()
{
    const QString ini = m_dir->filePath("settings.ini");
    writeAll(ini, "[Other]\r\nKeep=me\r\n");
    const QString statement = "SELECT 'C:\\temp\\n'\nFROM t\r\n";
    {
        MainWindow *w = window();
        QVERIFY(sqlPage()->statement().isEmpty());
        QCOMPARE(w->width(), 544);
        sqlPage()->setStatement(statement);
        sqlPage()->setDatabase("/data/shop.sqlite");
        w->move(50, 60);
        w->resize(400, 300);
        QVERIFY(w->close());
        QVERIFY(m_dialogs->errors.isEmpty());
    }
    QList<QByteArray> keys;
    for (const QByteArray &line : readAll(ini).split('\n'))
        keys << line.split('=').first();
    QCOMPARE(keys, (QList<QByteArray>{"[Other]\r", "Keep", "[Form1]\r", "SQLFile", "Left", "Top",
                                      "Width", "VarFileSave", "SQLFileSave", "SQLFileOpen",
                                      "Database", "RecentDatabases", "ExportFileType",
                                      "ExportFieldNames", "ExportPrefix", "ExportIsoValues",
                                      "SQLSplit", ""}));

    m_window.reset();
    MainWindow *w = window();
    QCOMPARE(sqlPage()->statement(), QString(statement).remove('\r'));
    QCOMPARE(w->x(), 50);
    QCOMPARE(w->y(), 60);
    QCOMPARE(w->width(), 400);
    QCOMPARE(w->height(), 375);
    QCOMPARE(sqlPage()->database(), "/data/shop.sqlite");

    // A number that is no number gives the designed value.
    m_window.reset();
    writeAll(ini, "[Form1]\r\nLeft=abc\r\nWidth=$1F4\r\n");
    QCOMPARE(window()->x(), 191);
    QCOMPARE(window()->width(), 500);
}

void TestMainWindow::unwritableSettingsKeepWindowOpen()
{
    // A directory where the file should be, put there after the start: not
    // writable, even for root.
    const QString ini = m_dir->filePath("settings.ini");
    window();
    QVERIFY(QDir().mkdir(ini));
    QVERIFY(!window()->close());
    QVERIFY(window()->isVisible());
    QCOMPARE(m_dialogs->errors, QStringList{"Unable to write to " + ini + ": Is a directory"});
}

void TestMainWindow::unreadableSettingsAreKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("mode 000") << "mode 000"
                              << "Permission denied";
    QTest::newRow("write-only") << "write-only"
                                << "Permission denied";
    QTest::newRow("FIFO") << "FIFO"
                          << "Not a regular file";
    QTest::newRow("directory") << "directory"
                               << "Is a directory";
}

void TestMainWindow::unreadableSettingsAreKept()
{
    // Regression: an unreadable settings.ini was silently replaced at close by
    // "[Form1]" and our keys alone, and a FIFO kept the window from appearing.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const bool permissions = kind == "mode 000" || kind == "write-only";
    if (permissions && otheruser::isRoot()) {
        otheruser::runCurrentCaseAsNobody();
        return;
    }
    const QString ini = m_dir->filePath("settings.ini");
    const QByteArray name = QFile::encodeName(ini);
    const QByteArray previous = "[Other]\nkeep=me\n[Form1]\r\nLeft=1\r\nSQLFile=SELECT 2\r\n";
    if (permissions) {
        writeAll(ini, previous);
        QVERIFY(::chmod(name.constData(), kind == "mode 000" ? 0 : 0200) == 0);
    } else {
        QVERIFY(kind == "FIFO" ? ::mkfifo(name.constData(), 0600) == 0 : QDir().mkdir(ini));
    }
    struct stat before;
    QVERIFY(::stat(name.constData(), &before) == 0);

    QCOMPARE(m_dialogs->errors, QStringList{});
    window();
    QCOMPARE(m_dialogs->errors, QStringList{"Cannot read settings file " + ini + ": " + reason});
    QCOMPARE(sqlPage()->statement(), "");
    QVERIFY(window()->close());
    QCOMPARE(m_dialogs->errors, QStringList{"Cannot read settings file " + ini + ": " + reason});

    struct stat after;
    QVERIFY(::stat(name.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    if (permissions) {
        QVERIFY(::chmod(name.constData(), 0600) == 0);
        QCOMPARE(readAll(ini), previous);
    }
}

void TestMainWindow::aboutBox()
{
    MainWindow *w = window();
    bool checked = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QStringList lines;
        for (QLabel *label : box->findChildren<QLabel *>())
            lines << label->text();
        auto *ok = box->findChild<QPushButton *>();
        checked = box->windowTitle() == "About Zarno 1.0" &&
                  lines.contains("Zarno 1.0 - Database to JavaScript convertor") &&
                  box->height() == 129 && box->width() >= 292 && box->isModal() && ok &&
                  ok->text() == "OK" && box->focusWidget() == ok;
        QTest::keyClick(box, Qt::Key_Escape); // no cancel button: stays open
        checked = checked && box->isVisible();
        ok->click();
    });
    w->findChild<QAction *>("aboutAction")->trigger();
    QVERIFY2(checked, "the About box was not shown modally as designed");
    QVERIFY(!w->findChild<AboutDialog *>("aboutDialog")->isVisible());
    QCOMPARE(w->findChild<AboutDialog *>("aboutDialog")->result(), int(QDialog::Accepted));
}

void TestMainWindow::programIcon()
{
    // Regression: both windows once set their own empty icon on themselves.
    const QList<QSize> sizes = {{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    for (QWidget *shown :
         QList<QWidget *>{window(), window()->findChild<AboutDialog *>("aboutDialog")}) {
        const QIcon icon = shown->windowIcon();
        QVERIFY2(icon.availableSizes() == sizes, qPrintable(shown->windowTitle()));
        // At a scale factor of 2 a 32-pixel icon is drawn from a 64-pixel image.
        const QPixmap crisp = icon.pixmap(QSize(32, 32), 2.0);
        QVERIFY2(crisp.size() == QSize(64, 64), qPrintable(shown->windowTitle()));
    }
}

void TestMainWindow::restoredGeometryFitsScreen_data()
{
    // The offscreen platform's one screen is 800 x 800, and it frames a window
    // with 2 pixels on every side: the frame is what must fit.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("width of INT_MAX (regression: a 16,777,215-pixel window)")
        << QByteArray("Left=191\r\nTop=119\r\nWidth=2147483647\r\n") << QRect(0, 119, 796, 375);
    QTest::newRow("left and top off the screen")
        << QByteArray("Left=-4000\r\nTop=90000\r\nWidth=544\r\n") << QRect(0, 421, 544, 375);
    QTest::newRow("designed place stays") << QByteArray() << QRect(191, 119, 544, 375);
}

void TestMainWindow::restoredGeometryFitsScreen()
{
    QFETCH(QByteArray, stored);
    QFETCH(QRect, expected);
    writeAll(m_dir->filePath("settings.ini"), "[Form1]\r\n" + stored);
    const QRect placed(window()->pos(), window()->size());
    QVERIFY2(placed == expected, qPrintable(QStringLiteral("placed at %1,%2 %3x%4")
                                                .arg(placed.x())
                                                .arg(placed.y())
                                                .arg(placed.width())
                                                .arg(placed.height())));
}

void TestMainWindow::messageBoxes()
{
    const auto error = createErrorBox(nullptr, "Cannot perform this operation on a closed dataset");
    QCOMPARE(error->windowTitle(), "tst_mainwindow");
    QCOMPARE(error->icon(), QMessageBox::Critical);
    QCOMPARE(error->text(), "Cannot perform this operation on a closed dataset.");
    QCOMPARE(error->buttons().size(), 1);

    // Regression: the close-during-export question was titled "zarno".
    const auto question = createQuestionBox(nullptr, "Stop the export and close?");
    QCOMPARE(question->windowTitle(), "Zarno");
    QCOMPARE(question->icon(), QMessageBox::Question);
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));

    const auto notice = createInformationBox(nullptr, "Table is empty!");
    QCOMPARE(notice->windowTitle(), "Information");
    QCOMPARE(notice->icon(), QMessageBox::Information);
    QCOMPARE(notice->text(), "Table is empty!");
    QCOMPARE(notice->buttons().size(), 1);
    QAbstractButton *ok = notice->button(QMessageBox::Ok);
    QCOMPARE(notice->defaultButton(), ok);
    QCOMPARE(notice->escapeButton(), ok);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        notice->show();
        QVERIFY(QTest::qWaitForWindowExposed(notice.get()));
        QTest::keyClick(notice.get(), key);
        QVERIFY2(!notice->isVisible(), "the key did not press OK");
        QCOMPARE(notice->clickedButton(), ok);
    }
}

void TestMainWindow::withPeriod_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "no such table: x"
                            << "no such table: x.";
    QTest::newRow("digit") << "error 5"
                           << "error 5.";
    QTest::newRow("path") << "Unable to write to /tmp/a/settings.ini"
                          << "Unable to write to /tmp/a/settings.ini.";
    QTest::newRow("period") << "Done."
                            << "Done.";
    QTest::newRow("exclamation") << "Oops!"
                                 << "Oops!";
    QTest::newRow("blank") << "x "
                           << "x ";
    QTest::newRow("hyphen is below the period") << "a-"
                                                << "a-";
    QTest::newRow("non-ASCII letter")
        << QString::fromUtf8("caf\u00e9") << QString::fromUtf8("caf\u00e9.");
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainWindow::withPeriod()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(::withPeriod(message), shown);
}

void TestMainWindow::applicationTitleFromPath()
{
    QCOMPARE(applicationTitle("/opt/zarno/ZARNO.EXE"), "Zarno");
    QCOMPARE(applicationTitle("/usr/bin/zarno"), "zarno");
    QCOMPARE(applicationTitle("/x/zArNo.tar.gz"), "zarno");
}

void TestMainWindow::accelerators()
{
    QStringList captions;
    for (QToolButton *button : window()->findChildren<QToolButton *>())
        if (!button->text().isEmpty())
            captions << button->text();
    captions.sort();
    QCOMPARE(captions, (QStringList{"&Browse…", "&Cancel", "&Open SQL", "&Run SQL", "&Save SQL",
                                    "Create &JavaScript File", "Sto&p"}));
    auto *pages = qobject_cast<QTabWidget *>(window()->centralWidget());
    QCOMPARE((QStringList{pages->tabText(0), pages->tabText(1), pages->tabText(2)}),
             (QStringList{"&Table", "SQL State&ment", "&Info"}));
    QCOMPARE(window()->menuBar()->actions().first()->text(), "&About");
    QCOMPARE(window()->findChild<QAction *>("aboutAction")->text(), "&Zarno 1.0");

    // What Alt reaches while the SQL page is shown: no key may do two things.
    QStringList reachable = {pages->tabText(0), pages->tabText(1), pages->tabText(2),
                             window()->menuBar()->actions().first()->text()};
    for (QToolButton *button : sqlPage()->findChildren<QToolButton *>())
        if (button->objectName() != "qt_toolbar_ext_button") // the toolbar's own overflow
            reachable << button->text();
    for (QLabel *label : sqlPage()->findChildren<QLabel *>())
        if (label->buddy())
            reachable << label->text();
    for (QToolButton *button : window()->statusBar()->findChildren<QToolButton *>())
        reachable << button->text();
    // The schema panel's button, in each of its captions.
    SchemaPanel *panel = sqlPage()->schemaPanel();
    auto *readAgain = panel->findChild<QPushButton *>("schemaNoticeButton");
    QVERIFY(readAgain);
    panel->showProblem("refused");
    reachable << readAgain->text();
    panel->showNotRead("not yet");
    reachable << readAgain->text();
    QMap<QString, QString> byKey;
    for (const QString &caption : reachable) {
        const QString key = QKeySequence::mnemonic(caption).toString();
        QVERIFY2(!key.isEmpty(), qPrintable(caption + " has no Alt key"));
        QVERIFY2(!byKey.contains(key),
                 qPrintable(key + " is both " + byKey.value(key) + " and " + caption));
        byKey.insert(key, caption);
    }

    // The same while the Table page is shown, its export options included.
    reachable = {pages->tabText(0), pages->tabText(1), pages->tabText(2),
                 window()->menuBar()->actions().first()->text()};
    for (QToolButton *button : tablePage()->findChildren<QToolButton *>())
        if (button->objectName() != "qt_toolbar_ext_button" && !button->text().isEmpty())
            reachable << button->text();
    for (QCheckBox *box : tablePage()->findChildren<QCheckBox *>())
        reachable << box->text();
    for (QLabel *label : tablePage()->findChildren<QLabel *>())
        if (label->buddy())
            reachable << label->text();
    for (QToolButton *button : window()->statusBar()->findChildren<QToolButton *>())
        reachable << button->text();
    QCOMPARE(reachable.size(), 4 + 2 + 2 + 1 + 1); // Create JavaScript File and Cancel
    byKey.clear();
    for (const QString &caption : reachable) {
        const QString key = QKeySequence::mnemonic(caption).toString();
        QVERIFY2(!key.isEmpty(), qPrintable(caption + " has no Alt key"));
        QVERIFY2(!byKey.contains(key),
                 qPrintable(key + " is both " + byKey.value(key) + " and " + caption));
        byKey.insert(key, caption);
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
