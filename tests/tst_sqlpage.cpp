// The SQL page of the real main window on the offscreen platform: the
// schema panel (what it says when it has no tables, what it keeps open
// across runs), running from the keyboard, what a run reports and where a
// failure is, on SQLite files and on the test run's PostgreSQL server.
#include "app/mainwindow.h"
#include "app/schemapanel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/workbench.h"
#include "fakedialogs.h"
#include "pgtestserver.h"
#include "query/loginprompt.h"
#include "testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using testsupport::writeAll;

namespace {

// The panel's items as "parent/child" paths, columns left out.
QStringList tableItems(QTreeWidget *tree)
{
    QStringList items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tree->topLevelItem(i);
        if (top->childCount() == 0 || top->child(0)->childCount() == 0) {
            items << top->text(0);
            continue;
        }
        for (int j = 0; j < top->childCount(); ++j)
            items << top->text(0) + "/" + top->child(j)->text(0);
    }
    return items;
}

QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

namespace {

// Answers a server's login request and counts how often it was asked.
class CountingPrompt : public LoginPrompt
{
public:
    std::optional<Login> answer;
    int asked = 0;
    std::optional<Login> askLogin(const std::string &, const std::string &) override
    {
        ++asked;
        return answer;
    }
};

} // namespace

class TestSqlPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runFromKeyboard_data();
    void runFromKeyboard();
    void runSaysWhatItDid_data();
    void runSaysWhatItDid();
    void errorPosition();
    void firstStartExplainsItself();
    void schemaPanelOnDemo();
    void schemaPanelAfterAttach();
    void schemaPanelOfOpenedFile_data();
    void schemaPanelOfOpenedFile();
    void insertNameFromSchema();
    void showRowsFromSchema();
    void nothingCutAtDesignedSize();
    void serverSchemaPanel();
    void serverErrorPosition();
    void serverLoginOncePerDatabase();
    void serverWrongPasswordSaid();
    void givenPasswordNotShown();
    void serverSchemaPanelSaysWhy();
    void schemaPanelKeepsWhatWasOpen();

private:
    MainWindow *window();
    // The window's parts, found as a user's tools would find them: by type
    // and object name in the widget tree.
    SqlPage *sqlPage() { return window()->findChild<SqlPage *>("sqlPage"); }
    TablePage *tablePage() { return window()->findChild<TablePage *>("tablePage"); }
    // The work behind the window, driven and watched directly.
    Workbench *workbench() { return window()->findChild<Workbench *>("workbench"); }
    // The schema panel fills when the schema read in the background ends.
    void waitForSchema();
    void run(const QString &statement, const QString &database = QString());
    // Runs end on a thread of their own: waits for the one just started.
    void waitForRun();
    QString statusText() { return window()->statusBar()->currentMessage(); }
    // The test server's database string, without its password.
    QString serverDatabase();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    CountingPrompt m_prompt;
    std::unique_ptr<MainWindow> m_window;
};

void TestSqlPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<FakeDialogs>();
    m_prompt = CountingPrompt();
}

void TestSqlPage::cleanup()
{
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

MainWindow *TestSqlPage::window()
{
    if (!m_window) {
        m_window = std::make_unique<MainWindow>(m_dir->filePath("settings.ini"), m_dialogs.get());
        m_window->setLoginPrompt(&m_prompt);
        m_window->show();
    }
    return m_window.get();
}

void TestSqlPage::run(const QString &statement, const QString &database)
{
    sqlPage()->setStatement(statement);
    sqlPage()->setDatabase(database);
    emit sqlPage()->runRequested();
    waitForRun();
}

void TestSqlPage::waitForRun()
{
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "the statement did not end", 30000);
}

void TestSqlPage::waitForSchema()
{
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isReadingSchema(), "the schema read did not end",
                              30000);
}

QString TestSqlPage::serverDatabase()
{
    pgtest::isolateFromUserSettings();
    const pgtest::Server server = pgtest::fixtureServer();
    if (!server.isValid())
        qFatal("no conninfo from tests/pgserver.sh: is the pg fixture running?");
    m_prompt.answer = Login{server.user.toStdString(), server.password.toStdString()};
    return QString::fromStdString(pgtest::database(server, false));
}

void TestSqlPage::runFromKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Enter on the keypad")
        << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
}

void TestSqlPage::runFromKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MainWindow *w = window();
    qobject_cast<QTabWidget *>(w->centralWidget())->setCurrentWidget(sqlPage());
    sqlPage()->setStatement("SELECT name FROM customers ORDER BY id LIMIT 2");
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    sqlPage()->setFocus();
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus && sqlPage()->isAncestorOf(focus), "the editor has no focus");
    QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    waitForRun();
    QVERIFY2(workbench()->hasResult(), qPrintable(statusText()));
    QCOMPARE(tablePage()->model()->rowCount(), 2);
    QCOMPARE(sqlPage()->statement(), "SELECT name FROM customers ORDER BY id LIMIT 2");
}

void TestSqlPage::runSaysWhatItDid_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("status");
    QTest::newRow("rows") << "SELECT x FROM t"
                          << "3 rows";
    QTest::newRow("one row") << "SELECT x FROM t WHERE x = 2"
                             << "1 row";
    QTest::newRow("no rows") << "SELECT x FROM t WHERE x > 9"
                             << "0 rows";
    QTest::newRow("rows changed") << "UPDATE t SET x = x + 1"
                                  << "3 rows changed";
    QTest::newRow("one row changed") << "DELETE FROM t WHERE x = 1"
                                     << "1 row changed";
    QTest::newRow("table created after an insert") << "INSERT INTO t VALUES (4); CREATE TABLE u(y)"
                                                   << "0 rows changed";
}

void TestSqlPage::runSaysWhatItDid()
{
    QFETCH(QString, statement);
    QFETCH(QString, status);
    const QString file = m_dir->filePath("counts.sqlite");
    QVERIFY(
        testsupport::makeSqliteFile(file, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3)"));
    run(statement, file);
    QCOMPARE(statusText(), status);
}

void TestSqlPage::errorPosition()
{
    const QString statement = QString::fromUtf8("SELECT 'caf\u00e9',\n       nope FROM customers");
    run(statement);
    const QString message = "no such column: nope";
    QCOMPARE(statusText(), message);
    QCOMPARE(window()->statusBar()->toolTip(), message);
    QCOMPARE(sqlPage()->failureText(), message);
    // Character 22 is the "n" of nope: the é counts once, not as two bytes.
    QCOMPARE(sqlPage()->markedPosition(), 22);
    QCOMPARE(sqlPage()->cursorPosition(), 22);

    // Editing drops the mark; the next run drops the message.
    sqlPage()->insertAtCursor("x");
    QCOMPARE(sqlPage()->markedPosition(), -1);
    run("SELECT 1");
    QVERIFY2(sqlPage()->failureText().isEmpty(), qPrintable(sqlPage()->failureText()));
    QVERIFY(window()->statusBar()->toolTip().isEmpty());
}

void TestSqlPage::firstStartExplainsItself()
{
    QVERIFY(!QFile::exists(m_dir->filePath("settings.ini")));
    QCOMPARE(sqlPage()->statement(), "SELECT * FROM customers");
    emit sqlPage()->runRequested();
    waitForRun();
    QVERIFY2(tablePage()->model()->rowCount() > 0, qPrintable(statusText()));
}

void TestSqlPage::schemaPanelOnDemo()
{
    waitForSchema();
    QTreeWidget *panel = sqlPage()->schemaPanel();
    QCOMPARE(tableItems(panel), (QStringList{"customers", "order_items", "orders", "products"}));
    QTreeWidgetItem *customers = findItem(panel, "customers");
    QVERIFY2(customers->childCount() > 0, "no columns");
    QCOMPARE(customers->child(0)->text(0), "id");
    QCOMPARE(customers->child(0)->text(1), "INTEGER");
}

void TestSqlPage::schemaPanelAfterAttach()
{
    const QString sales = m_dir->filePath("sales.sqlite");
    QVERIFY(testsupport::makeSqliteFile(sales, "CREATE TABLE \"Big Orders\"(id INTEGER)"));
    run("ATTACH '" + sales + "' AS s; SELECT 1");
    QCOMPARE(tableItems(sqlPage()->schemaPanel()),
             (QStringList{"customers", "order_items", "orders", "products", "s/Big Orders"}));
    // Reading the schema left the result alone.
    QCOMPARE(tablePage()->model()->rowCount(), 1);
    QCOMPARE(statusText(), "1 row");
}

void TestSqlPage::schemaPanelOfOpenedFile_data()
{
    QTest::addColumn<bool>("browse");
    QTest::newRow("start argument") << false;
    QTest::newRow("Open SQLite Database") << true;
}

// A file given on the command line or chosen in the file dialog shows its
// own tables at once, not those of the database before it.
void TestSqlPage::schemaPanelOfOpenedFile()
{
    QFETCH(bool, browse);
    const QString file = m_dir->filePath("stock.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE shelves(id INTEGER, place TEXT)"));
    waitForSchema();
    QCOMPARE(tableItems(sqlPage()->schemaPanel()),
             (QStringList{"customers", "order_items", "orders", "products"}));
    if (browse) {
        m_dialogs->openAnswers.push_back(file);
        emit sqlPage()->browseRequested();
    } else {
        window()->openDatabase(file);
    }
    QCOMPARE(sqlPage()->database(), file);
    waitForSchema();
    QCOMPARE(tableItems(sqlPage()->schemaPanel()), QStringList{"shelves"});
}

void TestSqlPage::insertNameFromSchema()
{
    const QString file = m_dir->filePath("names.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE items(\"unit price\" REAL, id INT)"));
    sqlPage()->setDatabase(file);
    emit sqlPage()->databaseChanged();
    waitForSchema();
    sqlPage()->setStatement("SELECT  FROM ");
    qobject_cast<QTabWidget *>(window()->centralWidget())->setCurrentWidget(sqlPage());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QTreeWidget *panel = sqlPage()->schemaPanel();
    QTreeWidgetItem *items = findItem(panel, "items");
    QVERIFY2(items, qPrintable(tableItems(panel).join(", ")));
    panel->expandItem(items);

    const auto doubleClick = [panel](QTreeWidgetItem *item) {
        panel->scrollToItem(item);
        QCoreApplication::processEvents();
        const QPoint centre = panel->visualItemRect(item).center();
        // A person's double-click: the first click, then the second.
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(panel->viewport(), Qt::LeftButton, {}, centre);
    };
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
    sqlPage()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    doubleClick(items);
    QCOMPARE(sqlPage()->statement(), "SELECT  FROM items");
    QCOMPARE(sqlPage()->cursorPosition(), 18);
    sqlPage()->setStatement("SELECT  FROM items");
    // Put the cursor after "SELECT " and insert a column that needs quotes.
    sqlPage()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    while (sqlPage()->cursorPosition() < 7)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    doubleClick(findItem(panel, "unit price"));
    QCOMPARE(sqlPage()->statement(), "SELECT \"unit price\" FROM items");
}

void TestSqlPage::showRowsFromSchema()
{
    waitForSchema();
    // Regression: "Show rows" once replaced the typed statement beyond undo.
    const QString typed = "SELECT name FROM customers WHERE id = 2";
    auto *editor = sqlPage()->findChild<QPlainTextEdit *>();
    QVERIFY(editor);
    sqlPage()->setStatement(QString());
    QTest::keyClicks(editor, typed);
    QCOMPARE(sqlPage()->statement(), typed);
    QTreeWidgetItem *customers = findItem(sqlPage()->schemaPanel(), "customers");
    QVERIFY(customers);
    std::unique_ptr<QMenu> menu = sqlPage()->schemaPanel()->createContextMenu(customers);
    QVERIFY2(menu, "no menu on a table");
    QAction *showRows = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == "&Show rows")
            showRows = action;
    QVERIFY2(showRows, "no \"Show rows\" entry");
    QStringList keys;
    for (QAction *action : menu->actions()) {
        const QString key = QKeySequence::mnemonic(action->text()).toString();
        QVERIFY2(!key.isEmpty() && !keys.contains(key),
                 qPrintable(action->text() + ": no Alt key of its own in the menu"));
        keys << key;
    }
    showRows->trigger();
    waitForRun();
    QCOMPARE(sqlPage()->statement(), "SELECT * FROM customers");
    QVERIFY2(workbench()->hasResult(), qPrintable(statusText()));
    QCOMPARE(tablePage()->model()->headerData(0, Qt::Horizontal).toString(), "id");
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(sqlPage()->statement(), typed);
    // A column offers no menu. (The run read the schema again: find it anew.)
    customers = findItem(sqlPage()->schemaPanel(), "customers");
    QVERIFY2(customers, "the table is gone from the panel after the run");
    QVERIFY(!sqlPage()->schemaPanel()->createContextMenu(customers->child(0)));
}

void TestSqlPage::nothingCutAtDesignedSize()
{
    // A long address in the list once squeezed the toolbar to "Op…QL".
    const QString longAddress =
        "postgresql://reporting_user@warehouse-replica-03.eu-west.example.com:5432/"
        "sales_history_2019_to_2024?sslmode=verify-full&application_name=zarno";
    const QString ini = m_dir->filePath("settings.ini");
    writeAll(ini, "[Form1]\r\nRecentDatabases=" + longAddress.toUtf8() + "\r\n");
    MainWindow *w = window();
    qobject_cast<QTabWidget *>(w->centralWidget())->setCurrentWidget(sqlPage());
    QCOMPARE(w->width(), 544);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (QToolButton *button : sqlPage()->findChildren<QToolButton *>())
        QVERIFY2(button->width() >= button->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 is %2 wide of %3")
                                .arg(button->text().isEmpty() ? button->toolTip() : button->text())
                                .arg(button->width())
                                .arg(button->sizeHint().width())));
    for (QLabel *label : sqlPage()->findChildren<QLabel *>())
        if (label->isVisible())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    auto *box = sqlPage()->findChild<QComboBox *>();
    const int typical =
        box->fontMetrics().horizontalAdvance("postgresql://ann@db.example.com/sales");
    QVERIFY2(box->width() > typical, qPrintable(QString::number(box->width())));
    QVERIFY2(box->view()->minimumWidth() > box->fontMetrics().horizontalAdvance(longAddress),
             "the list is narrower than its longest entry");
}

void TestSqlPage::serverSchemaPanel()
{
    const pgtest::Server server = pgtest::fixtureServer();
    QVERIFY(pgtest::runSql(
        server, "DROP SCHEMA IF EXISTS zarno_page CASCADE;"
                "CREATE SCHEMA zarno_page;"
                "CREATE TABLE zarno_page.\"Price List\" (sku text, price numeric(6,2))"));
    sqlPage()->setDatabase(serverDatabase());
    emit sqlPage()->databaseChanged();
    waitForSchema();
    QTreeWidget *panel = sqlPage()->schemaPanel();
    QTreeWidgetItem *table = findItem(panel, "Price List");
    QVERIFY2(table, qPrintable(tableItems(panel).join(", ")));
    QCOMPARE(table->parent()->text(0), "zarno_page");
    QCOMPARE(table->child(1)->text(0), "price");
    QCOMPARE(table->child(1)->text(1), "numeric(6,2)");

    std::unique_ptr<QMenu> menu = sqlPage()->schemaPanel()->createContextMenu(table);
    QVERIFY(menu);
    menu->actions().first()->trigger();
    waitForRun();
    QCOMPARE(sqlPage()->statement(), "SELECT * FROM zarno_page.\"Price List\"");
    QCOMPARE(statusText(), "0 rows");
}

void TestSqlPage::serverErrorPosition()
{
    run("SELECT 1;\nSELECT 'caf\u00e9', nope", serverDatabase());
    QVERIFY2(statusText().contains("nope"), qPrintable(statusText()));
    QCOMPARE(sqlPage()->failureText(), statusText());
    // "nope" starts at character 25 of the whole text.
    QCOMPARE(sqlPage()->markedPosition(), 25);
    QCOMPARE(sqlPage()->cursorPosition(), 25);
}

void TestSqlPage::serverLoginOncePerDatabase()
{
    const QString database = serverDatabase();
    run("SELECT 1", database);
    run("SELECT 2", database);
    emit sqlPage()->databaseChanged();
    QCOMPARE(statusText(), "1 row");
    QVERIFY2(m_prompt.asked == 1, qPrintable(QString::number(m_prompt.asked)));
    // Another database drops the login; coming back asks again.
    run("SELECT 1");
    run("SELECT 1", database);
    QVERIFY2(m_prompt.asked == 2, qPrintable(QString::number(m_prompt.asked)));
    // A refused login is asked once per run, not again for the schema.
    m_prompt.answer.reset();
    run("SELECT 1", database + " application_name=refused");
    QVERIFY2(m_prompt.asked == 3, qPrintable(QString::number(m_prompt.asked)));
    QVERIFY2(statusText().contains("no password supplied"), qPrintable(statusText()));
}

// Regression: a password in the start argument stood in the database box
// for anyone to read. The box shows the string without it, which still logs
// in until the box is edited.
void TestSqlPage::givenPasswordNotShown()
{
    serverDatabase(); // the fixture and the prompt's answer
    const pgtest::Server server = pgtest::fixtureServer();
    const QString database = QString::fromStdString(pgtest::database(server, true));
    QVERIFY(database.contains(server.password));
    run("SELECT 1", database);
    auto *box = sqlPage()->findChild<QComboBox *>();
    QVERIFY(box && box->lineEdit());
    QVERIFY2(!box->currentText().contains(server.password), qPrintable(box->currentText()));
    QCOMPARE(statusText(), "1 row");
    QCOMPARE(m_prompt.asked, 0);
    // Leaving the box is not a change of database.
    QSignalSpy changed(sqlPage(), &SqlPage::databaseChanged);
    emit box->lineEdit()->editingFinished();
    QCOMPARE(changed.count(), 0);
    // Once edited, the box's text is the database: the password is asked for.
    box->setEditText(box->currentText() + " application_name=edited");
    emit box->lineEdit()->editingFinished();
    QCOMPARE(changed.count(), 1);
    waitForSchema();
    sqlPage()->setStatement("SELECT 2");
    emit sqlPage()->runRequested();
    waitForRun();
    QCOMPARE(statusText(), "1 row");
    QCOMPARE(m_prompt.asked, 1);
}

void TestSqlPage::serverWrongPasswordSaid()
{
    // Regression: a refused login on choosing a database showed only as a
    // greyed line in the panel, cut short, with the status line empty.
    const QString database = serverDatabase();
    m_prompt.answer->password = "not the password";
    waitForSchema();
    auto *box = sqlPage()->findChild<QComboBox *>();
    QVERIFY(box && box->lineEdit());
    box->setEditText(database);
    emit box->lineEdit()->editingFinished();
    waitForSchema();
    QVERIFY2(m_prompt.asked == 1, qPrintable(QString::number(m_prompt.asked)));
    const QString said = sqlPage()->failureText();
    QVERIFY2(said.contains("FATAL:") && said.contains("password authentication failed"),
             qPrintable(said));
    QCOMPARE(statusText(), said);
    QCOMPARE(window()->statusBar()->toolTip(), said);
    QVERIFY(!workbench()->hasResult());
}

// Regression: the schema panel stayed blank, without a word, for a server
// whose tables were not read yet, after a login that was not given, and
// after a first run that failed.
void TestSqlPage::serverSchemaPanelSaysWhy()
{
    const QString database = serverDatabase();
    QVERIFY(pgtest::runSql(pgtest::fixtureServer(),
                           "CREATE TABLE IF NOT EXISTS zarno_panel_why (id int)"));
    writeAll(m_dir->filePath("settings.ini"), "[Form1]\r\nDatabase=" + database.toUtf8() + "\r\n");
    MainWindow *w = window();
    qobject_cast<QTabWidget *>(w->centralWidget())->setCurrentWidget(sqlPage());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    SchemaPanel *panel = sqlPage()->schemaPanel();
    auto *label = panel->findChild<QLabel *>("schemaNotice");
    auto *button = panel->findChild<QPushButton *>("schemaNoticeButton");
    QVERIFY(label && button);

    // At start a server's tables wait for the first run; the panel says so.
    QVERIFY2(panel->noticeText().contains("read when a statement first runs"),
             qPrintable(panel->noticeText()));
    QVERIFY(label->isVisible() && button->isVisible());
    QCOMPARE(button->text(), "R&ead the tables");
    QCOMPARE(m_prompt.asked, 0);

    // No login given: why, whole and wrapped to the panel, and Try again.
    const std::optional<Login> login = std::exchange(m_prompt.answer, std::nullopt);
    button->click();
    waitForSchema();
    QCOMPARE(m_prompt.asked, 1);
    QVERIFY2(panel->noticeText().startsWith("The tables could not be read:\n") &&
                 panel->noticeText().contains("no password supplied"),
             qPrintable(panel->noticeText()));
    QCOMPARE(label->text(), panel->noticeText());
    QVERIFY(label->isVisible() && label->wordWrap());
    QVERIFY2(label->geometry().right() < panel->viewport()->width(),
             qPrintable(QString::number(label->geometry().right())));
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QCOMPARE(panel->topLevelItemCount(), 0);
    QCOMPARE(button->text(), "Try a&gain");
    QVERIFY(button->isVisible());

    // Trying again with the login reads the tables.
    m_prompt.answer = login;
    button->click();
    waitForSchema();
    QCOMPARE(m_prompt.asked, 2);
    QCOMPARE(panel->noticeText(), QString());
    QVERIFY(!label->isVisible());
    QVERIFY2(findItem(panel, "zarno_panel_why"), qPrintable(tableItems(panel).join(", ")));

    // A first run refused by the server: the panel says why as well, and
    // the login is asked once.
    const QString other = database + " application_name=zarno_panel";
    m_prompt.answer->password = "not the password";
    run("SELECT 1", other);
    QCOMPARE(m_prompt.asked, 3);
    QVERIFY2(panel->noticeText().startsWith("The tables could not be read:\n") &&
                 panel->noticeText().contains("password authentication failed"),
             qPrintable(panel->noticeText()));
    QCOMPARE(button->text(), "Try a&gain");

    // A statement that fails on a connection that works: the tables are there.
    m_prompt.answer = login;
    run("SELECT nope", other);
    QCOMPARE(m_prompt.asked, 4);
    QVERIFY2(statusText().contains("nope"), qPrintable(statusText()));
    QCOMPARE(panel->noticeText(), QString());
    QVERIFY2(findItem(panel, "zarno_panel_why"), qPrintable(tableItems(panel).join(", ")));
}

// Regression: every run collapsed the schema panel and scrolled it to the top.
void TestSqlPage::schemaPanelKeepsWhatWasOpen()
{
    const QString file = m_dir->filePath("many.sqlite");
    std::string script;
    for (int i = 1; i <= 30; ++i)
        script += QStringLiteral("CREATE TABLE t%1(a INTEGER, b TEXT, c REAL);")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .toStdString();
    QVERIFY(testsupport::makeSqliteFile(file, script));
    MainWindow *w = window();
    qobject_cast<QTabWidget *>(w->centralWidget())->setCurrentWidget(sqlPage());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->openDatabase(file);
    waitForSchema();
    SchemaPanel *panel = sqlPage()->schemaPanel();
    QCOMPARE(panel->topLevelItemCount(), 30);

    findItem(panel, "t05")->setExpanded(true);
    findItem(panel, "t20")->setExpanded(true);
    panel->setCurrentItem(findItem(panel, "t20")->child(1));
    panel->scrollToItem(findItem(panel, "t10"), QAbstractItemView::PositionAtTop);
    QCOMPARE(panel->itemAt(0, 0)->text(0), "t10");

    // The run adds a table above them all; the panel is read again.
    run("CREATE TABLE t00(x INTEGER)", file);
    QVERIFY2(sqlPage()->failureText().isEmpty(), qPrintable(sqlPage()->failureText()));
    QCOMPARE(panel->topLevelItemCount(), 31);
    QCOMPARE(panel->topLevelItem(0)->text(0), "t00");
    QStringList expanded;
    for (int i = 0; i < panel->topLevelItemCount(); ++i)
        if (panel->topLevelItem(i)->isExpanded())
            expanded << panel->topLevelItem(i)->text(0);
    QCOMPARE(expanded, (QStringList{"t05", "t20"}));
    QVERIFY(panel->currentItem());
    QCOMPARE(panel->currentItem()->text(0), "b");
    QCOMPARE(panel->currentItem()->parent()->text(0), "t20");
    QCOMPARE(panel->itemAt(0, 0)->text(0), "t10");
}

QTEST_MAIN(TestSqlPage)
#include "tst_sqlpage.moc"
