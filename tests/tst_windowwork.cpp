// The main window's work off the user-interface thread, on the offscreen
// platform: a run and an export leave the window responsive, Stop and Escape
// end a slow statement on both engines and abandon a connection attempt,
// Cancel leaves the previous file as it was, closing during an export asks
// first, a text with bodies runs in the window as in zarno-export, a login
// outlives a server's restart, and the rows of a server that died mid-result
// end at the last one read.
#include "app/dialogs.h"
#include "app/infopage.h"
#include "app/mainwindow.h"
#include "app/resultmodel.h"
#include "app/schemapanel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/workbench.h"
#include "mariatestserver.h"
#include "pgtestserver.h"
#include "query/loginprompt.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <deque>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

class FakeDialogs : public Dialogs
{
public:
    std::deque<QString> saveAnswers;
    std::deque<bool> yesNoAnswers;
    QStringList questions;
    QStringList errors;

    bool openFile(QWidget *, FileDialogState &) override { return false; }
    bool saveFile(QWidget *, FileDialogState &state) override
    {
        if (saveAnswers.empty())
            return false;
        state.fileName = saveAnswers.front();
        saveAnswers.pop_front();
        return true;
    }
    void showError(QWidget *, const QString &message) override { errors << message; }
    void showInformation(QWidget *, const QString &) override {}
    bool askYesNo(QWidget *, const QString &question) override
    {
        questions << question;
        const bool yes = !yesNoAnswers.empty() && yesNoAnswers.front();
        if (!yesNoAnswers.empty())
            yesNoAnswers.pop_front();
        return yes;
    }
};

// A loopback port that takes connections but never answers them: a server
// that hangs. Closing it makes every waiting client fail.
class SilentServer
{
public:
    SilentServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_fd, 4);
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Answers a login with the fixture server's user and password, and notes the
// thread it was asked on and how often it was asked.
class ThreadNotingPrompt : public LoginPrompt
{
public:
    Login login;
    QThread *askedOn = nullptr;
    int asked = 0;
    std::optional<Login> askLogin(const std::string &, const std::string &) override
    {
        askedOn = QThread::currentThread();
        ++asked;
        return login;
    }
};

} // namespace

class TestWindowWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stopSlowStatement_data();
    void stopSlowStatement();
    void stopAbandonsConnectionAttempt();
    void serverSchemaLeavesWindowFree();
    void loginAskedOnWindowThread();
    void loginKeptAcrossServerRestart();
    void deadServerRowsEndAtLastRead();
    void cancelledExportKeepsPreviousFile();
    void exportSaysWhatItWrote_data();
    void exportSaysWhatItWrote();
    void exportWhileGridReads_data();
    void exportWhileGridReads();
    void closeDuringExport_data();
    void closeDuringExport();
    void bodiesRunAlikeInWindowAndExporter_data();
    void bodiesRunAlikeInWindowAndExporter();

private:
    MainWindow *window();
    // The window's parts, found as a user's tools would find them: by type
    // and object name in the widget tree.
    SqlPage *sqlPage() { return window()->findChild<SqlPage *>("sqlPage"); }
    TablePage *tablePage() { return window()->findChild<TablePage *>("tablePage"); }
    InfoPage *infoPage() { return window()->findChild<InfoPage *>("infoPage"); }
    // The work behind the window, driven and watched directly.
    Workbench *workbench() { return window()->findChild<Workbench *>("workbench"); }
    void run(const QString &statement, const QString &database);
    void startExport(const QString &path);
    QString statusText() { return window()->statusBar()->currentMessage(); }

    pgtest::Server m_server;
    mariatest::Server m_mariaServer;
    QTemporaryDir m_mariaHome; // an empty HOME: no option file of the tester
    QTemporaryDir m_dataDir;   // the million-row file, made once
    QString m_bigFile;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_window;
};

void TestWindowWork::initTestCase()
{
    pgtest::isolateFromUserSettings();
    m_server = pgtest::fixtureServer();
    QVERIFY2(m_server.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    mariatest::isolateFromUserSettings(m_mariaHome.path());
    m_mariaServer = mariatest::fixtureServer();
    QVERIFY2(m_mariaServer.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");
    m_bigFile = m_dataDir.filePath("big.sqlite");
    QVERIFY(testsupport::makeSqliteFile(
        m_bigFile, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                   "1000000) INSERT INTO t SELECT i, 'name ' || i FROM n"));
}

void TestWindowWork::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs = std::make_unique<FakeDialogs>();
}

void TestWindowWork::cleanup()
{
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
}

MainWindow *TestWindowWork::window()
{
    if (!m_window) {
        m_window = std::make_unique<MainWindow>(m_dir->filePath("settings.ini"), m_dialogs.get());
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("the window did not become active");
    }
    return m_window.get();
}

void TestWindowWork::run(const QString &statement, const QString &database)
{
    sqlPage()->setStatement(statement);
    sqlPage()->setDatabase(database);
    emit sqlPage()->runRequested();
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "the statement did not end", 30000);
}

void TestWindowWork::startExport(const QString &path)
{
    m_dialogs->saveAnswers.push_back(path);
    emit tablePage()->exportRequested();
    QVERIFY2(workbench()->isExporting(), qPrintable(m_dialogs->errors.join('\n')));
}

void TestWindowWork::stopSlowStatement_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("slow");
    QTest::addColumn<bool>("byEscape"); // else by the Stop button

    QTest::newRow("SQLite, Escape")
        << false
        << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
           "WHERE i < 2000000000) SELECT count(*) FROM n"
        << true;
    QTest::newRow("PostgreSQL, Stop button") << true << "SELECT pg_sleep(120) AS slept" << false;
}

void TestWindowWork::stopSlowStatement()
{
    QFETCH(bool, server);
    QFETCH(QString, slow);
    QFETCH(bool, byEscape);
    const QString database =
        server ? QString::fromStdString(pgtest::database(m_server)) : m_bigFile;
    run("SELECT 'previous' AS a", database);
    QAbstractItemModel *grid = tablePage()->model();
    QTRY_COMPARE(grid->index(0, 0).data().toString(), "previous");

    sqlPage()->setStatement(slow);
    emit sqlPage()->runRequested();
    QVERIFY2(workbench()->isRunning(), qPrintable(statusText()));
    QCOMPARE(statusText(), "Running…");

    // The window goes on handling events: a timer fires, the elapsed time
    // shows, and the grid keeps the previous result.
    bool fired = false;
    QTimer::singleShot(50, this, [&fired] { fired = true; });
    QTRY_VERIFY2(fired, "no event was handled while the statement ran");
    QTRY_VERIFY2_WITH_TIMEOUT(statusText().startsWith("Running… "), qPrintable(statusText()), 5000);
    QVERIFY2(workbench()->isRunning(), "the slow statement ended by itself");
    QCOMPARE(grid->index(0, 0).data().toString(), "previous");
    QToolButton *stop = nullptr;
    for (QToolButton *button : window()->findChildren<QToolButton *>())
        if (button->text() == "Sto&p")
            stop = button;
    QVERIFY2(stop && stop->isVisible(), "no Stop button while the statement runs");

    QElapsedTimer clock;
    clock.start();
    if (byEscape)
        QTest::keyClick(window(), Qt::Key_Escape);
    else
        stop->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "Stop did not end the statement", 10000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(statusText(), "Stopped");
    QVERIFY2(!workbench()->hasResult(), "a stopped run left the dataset open");
    QCOMPARE(grid->columnCount(), 0);
    QVERIFY2(!stop->isVisible(), "the Stop button stayed");

    // The connection is fit for the next run.
    run("SELECT 'next' AS a", database);
    QTRY_COMPARE(grid->index(0, 0).data().toString(), "next");
}

void TestWindowWork::stopAbandonsConnectionAttempt()
{
    SilentServer silent;
    sqlPage()->setStatement("SELECT 1");
    sqlPage()->setDatabase(
        QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=x").arg(silent.port()));
    emit sqlPage()->runRequested();
    QTest::qWait(300);
    QVERIFY2(workbench()->isRunning(), qPrintable(statusText()));
    QTest::keyClick(window(), Qt::Key_Escape);
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isRunning(), "the connection attempt held the window",
                              2000);
    QCOMPARE(statusText(), "Stopped");
    QVERIFY(!workbench()->hasResult());
}

// Regression: choosing a server's database read its schema on the window's
// thread, which froze for as long as connecting took.
void TestWindowWork::serverSchemaLeavesWindowFree()
{
    auto silent = std::make_unique<SilentServer>();
    // The demo database's tables, read at start, first.
    QTRY_VERIFY2(!workbench()->isReadingSchema(), "the start's schema read did not end");
    sqlPage()->setDatabase(
        QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=x sslmode=disable connect_timeout=10")
            .arg(silent->port()));
    emit sqlPage()->databaseChanged();
    QVERIFY2(workbench()->isReadingSchema(), "the schema was read on the window's thread");
    bool fired = false;
    QTimer::singleShot(0, this, [&fired] { fired = true; });
    QTRY_VERIFY2(fired, "no event was handled while the schema was read");

    // The server goes away: the panel says why it has no tables.
    silent.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isReadingSchema(), "the schema read did not end",
                              30000);
    SchemaPanel *panel = sqlPage()->schemaPanel();
    QCOMPARE(panel->topLevelItemCount(), 0);
    QVERIFY2(panel->noticeText().startsWith("The tables could not be read:\n") &&
                 panel->noticeText().size() > 40,
             qPrintable(panel->noticeText()));
}

void TestWindowWork::loginAskedOnWindowThread()
{
    // The run connects on a thread of its own; the login dialog must still
    // come up on the window's thread, the only one that may show it.
    ThreadNotingPrompt prompt;
    prompt.login = Login{m_server.user.toStdString(), m_server.password.toStdString()};
    window()->setLoginPrompt(&prompt);
    run("SELECT current_user::text AS who",
        QString::fromStdString(pgtest::database(m_server, false)));
    QCOMPARE(prompt.askedOn, QApplication::instance()->thread());
    QTRY_COMPARE(tablePage()->model()->index(0, 0).data().toString(), m_server.user);
    window()->setLoginPrompt(nullptr);
}

// Regression: after the server restarted, the next run asked for the login
// again, with the same database string.
void TestWindowWork::loginKeptAcrossServerRestart()
{
    QTemporaryDir state;
    QVERIFY(pgtest::controlServer(QStringLiteral("start"), state.path()));
    auto stopServer =
        qScopeGuard([&] { pgtest::controlServer(QStringLiteral("stop"), state.path()); });
    const pgtest::Server server = pgtest::readServer(state.path());
    ThreadNotingPrompt prompt;
    prompt.login = Login{server.user.toStdString(), server.password.toStdString()};
    window()->setLoginPrompt(&prompt);
    auto unsetPrompt = qScopeGuard([this] { window()->setLoginPrompt(nullptr); });
    const QString database = QString::fromStdString(pgtest::database(server, false));
    QAbstractItemModel *grid = tablePage()->model();
    const QString statement = "SELECT pg_backend_pid() AS pid";

    run(statement, database);
    QCOMPARE(statusText(), "1 row");
    QCOMPARE(prompt.asked, 1);
    QTRY_VERIFY(!grid->index(0, 0).data().toString().isEmpty());
    const QString firstSession = grid->index(0, 0).data().toString();

    QVERIFY(pgtest::controlServer(QStringLiteral("restart"), state.path()));
    run(statement, database);
    QCOMPARE(statusText(), "1 row");
    QCOMPARE(prompt.asked, 1);
    // A session of the restarted server answered.
    QTRY_VERIFY(!grid->index(0, 0).data().toString().isEmpty());
    QVERIFY(grid->index(0, 0).data().toString() != firstSession);

    // A login the server refuses from now on is forgotten: the run says why,
    // and the next one asks again.
    QVERIFY(pgtest::runSql(server, "ALTER ROLE " + server.user.toStdString() +
                                       " PASSWORD 'changed password'"));
    QVERIFY(pgtest::controlServer(QStringLiteral("restart"), state.path()));
    run(statement, database);
    QVERIFY2(statusText().contains("password authentication failed"), qPrintable(statusText()));
    QCOMPARE(prompt.asked, 1);
    prompt.login.password = "changed password";
    run(statement, database);
    QCOMPARE(statusText(), "1 row");
    QCOMPARE(prompt.asked, 2);

    // Closing the window drops the login.
    QVERIFY(window()->close());
    run(statement, database);
    QCOMPARE(statusText(), "1 row");
    QCOMPARE(prompt.asked, 3);
}

// Regression: a server that died mid-result left the rows not read as empty
// rows that looked like data, and the status line said only why.
void TestWindowWork::deadServerRowsEndAtLastRead()
{
    const QString database = QString::fromStdString(pgtest::database(m_server));
    constexpr int records = 1000000;
    auto *grid = qobject_cast<ResultModel *>(tablePage()->model());
    QVERIFY(grid);
    // The first cell names the server process that sends the rows: it is
    // ended as soon as the first rows are in, as an administrator would.
    bool ended = false;
    const QMetaObject::Connection watch = connect(grid, &ResultModel::rowsArrived, this, [&] {
        const qint64 pid = grid->index(0, 0).data().toString().toLongLong();
        if (!ended && pid > 0)
            ended = ::kill(pid_t(pid), SIGTERM) == 0;
    });
    auto unwatch = qScopeGuard([&] { disconnect(watch); });
    run(QStringLiteral("SELECT pg_backend_pid() AS pid, g FROM generate_series(1, %1) g")
            .arg(records),
        database);
    QTRY_VERIFY2_WITH_TIMEOUT(statusText().contains(" read; "), qPrintable(statusText()), 30000);
    QVERIFY(ended);

    // The grid ends at the last row read, which is whole.
    const int rows = grid->rowCount();
    QVERIFY2(rows > 0 && rows < records, qPrintable(QString::number(rows)));
    QCOMPARE(grid->rowsRead(), std::int64_t(rows));
    QVERIFY(!grid->isComplete());
    QCOMPARE(grid->index(rows - 1, 1).data().toString(), QString::number(rows));
    // The status line says how many rows came and why the rest did not.
    const QLocale locale;
    const QString said = statusText();
    QVERIFY2(said.startsWith(locale.toString(rows) + " of " + locale.toString(records) +
                             " rows read; the rest are missing: "),
             qPrintable(said));
    // libpq gives the server's last words, or what it saw of the connection.
    QVERIFY2(said.contains("terminating connection due to administrator command") ||
                 said.contains("server closed the connection unexpectedly"),
             qPrintable(said));
    QCOMPARE(window()->statusBar()->toolTip(), said);

    // The next run connects again.
    run("SELECT 'after' AS a", database);
    QCOMPARE(statusText(), "1 row");
    QTRY_COMPARE(grid->index(0, 0).data().toString(), "after");
}

void TestWindowWork::cancelledExportKeepsPreviousFile()
{
    run("SELECT id, name FROM t", m_bigFile);
    const QString path = m_dir->filePath("out.js");
    writeAll(path, "an older file");
    const QStringList before = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    // Cancel once a little has been written, by the Cancel button.
    QProgressBar *bar = tablePage()->findChild<QProgressBar *>();
    QToolButton *cancel = nullptr;
    for (QToolButton *button : tablePage()->findChildren<QToolButton *>())
        if (button->text() == "&Cancel")
            cancel = button;
    QVERIFY2(cancel && !cancel->isVisible(), "no hidden Cancel button beside the progress bar");
    bool firedDuringExport = false;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        if (value > 0 && cancel->isVisible())
            cancel->click();
    });
    startExport(path);
    QTimer::singleShot(0, this, [&] { firedDuringExport = workbench()->isExporting(); });
    for (QToolButton *button : window()->findChildren<QToolButton *>()) {
        if (button->text() == "Run SQL" || button->text() == "Open SQL" ||
            button->text() == "Create JavaScript File")
            QVERIFY2(!button->isEnabled(), qPrintable(button->text() + " stayed on"));
    }
    QVERIFY2(cancel->isVisible(), "Cancel is not shown during the export");
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 30000);

    QVERIFY2(firedDuringExport, "no event was handled during the export");
    QCOMPARE(readAll(path), QByteArray("an older file"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), before);
    QVERIFY2(statusText().contains("cancelled"), qPrintable(statusText()));
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
    // As for a failed write: the counters show the export's F and R.
    QCOMPARE(infoPage()->fieldsText(), "2");
    QCOMPARE(infoPage()->rowsText(), "1000000");
    QCOMPARE(tablePage()->progress(), 0);
    QVERIFY2(!cancel->isVisible(), "Cancel stayed after the export");
}

void TestWindowWork::exportSaysWhatItWrote_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("rows");
    QTest::newRow("thousands grouped") << "SELECT id, name FROM t WHERE id <= 1234"
                                       << "1,234 rows";
    QTest::newRow("one row") << "SELECT id, name FROM t WHERE id = 7"
                             << "1 row";
}

void TestWindowWork::exportSaysWhatItWrote()
{
    // Regression: a written export blanked the status line, row count and all;
    // and the idle progress bar looked like an empty text field.
    QFETCH(QString, statement);
    QFETCH(QString, rows);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(before); });
    run(statement, m_bigFile);
    QProgressBar *bar = tablePage()->findChild<QProgressBar *>();
    QVERIFY(bar);
    QVERIFY2(bar->isHidden(), "the progress bar shows while idle");
    const QString path = m_dir->filePath("out.js");
    startExport(path);
    QVERIFY2(!bar->isHidden(), "the progress bar is hidden during the export");
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 30000);
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
    QVERIFY2(bar->isHidden(), "the progress bar stayed after the export");
    const QRegularExpression said("^Wrote " + QRegularExpression::escape(rows) + " to " +
                                  QRegularExpression::escape(path) + " in \\d+\\.\\d s$");
    QVERIFY2(said.match(statusText()).hasMatch(), qPrintable(statusText()));
}

void TestWindowWork::exportWhileGridReads_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

void TestWindowWork::exportWhileGridReads()
{
    // The grid's reader and the export share one connection: the reader
    // waits while the export reads, then goes on to the end.
    QFETCH(bool, server);
    const QString database =
        server ? QString::fromStdString(pgtest::database(m_server)) : m_bigFile;
    run(server ? "SELECT i AS id, 'name ' || i AS name FROM generate_series(1, 1000000) i"
               : "SELECT id, name FROM t",
        database);
    auto *grid = qobject_cast<ResultModel *>(tablePage()->model());
    QVERIFY2(!grid->isComplete(), "the grid read everything before the export started");
    const QString path = m_dir->filePath("out.js");
    startExport(path);
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 60000);
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
    const QByteArray js = readAll(path);
    QVERIFY2(js.endsWith("record0[999999] = \"1000000\"; record1[999999] = \"name 1000000\"; \r\n"),
             js.right(80).constData());
    QTRY_VERIFY2_WITH_TIMEOUT(grid->isComplete(), "the grid did not read on after the export",
                              60000);
    QCOMPARE(grid->index(999999, 1).data().toString(), "name 1000000");
}

void TestWindowWork::closeDuringExport_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no: the export goes on") << false;
    QTest::newRow("yes: cancel, then close") << true;
}

void TestWindowWork::closeDuringExport()
{
    QFETCH(bool, answer);
    run("SELECT id, name FROM t", m_bigFile);
    const QString path = m_dir->filePath("out.js");
    writeAll(path, "an older file");
    startExport(path);
    m_dialogs->yesNoAnswers.push_back(answer);
    const bool closed = window()->close();
    QCOMPARE(m_dialogs->questions,
             QStringList{"The export file is still being written. Stop the export and close?"});
    QCOMPARE(closed, answer);
    const QByteArray settings = readAll(m_dir->filePath("settings.ini"));
    if (answer) {
        QVERIFY2(!workbench()->isExporting(), "the export went on after the window closed");
        QCOMPARE(readAll(path), QByteArray("an older file"));
        QVERIFY2(settings.contains("VarFileSave=" + path.toUtf8()), settings.constData());
    } else {
        QVERIFY2(window()->isVisible(), "the window closed");
        QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 30000);
        QVERIFY2(readAll(path).startsWith("/* Created by Zarno"), "the export did not finish");
    }
    QCOMPARE(QDir(m_dir->path()).entryList({"*.js*"}, QDir::Files | QDir::Hidden),
             QStringList{"out.js"});
}

void TestWindowWork::bodiesRunAlikeInWindowAndExporter_data()
{
    QTest::addColumn<bool>("mariadb");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QByteArray>("lastLine");

    QTest::newRow("PostgreSQL, BEGIN ATOMIC function")
        << false
        << "CREATE OR REPLACE FUNCTION pg_temp.two() RETURNS int LANGUAGE sql\n"
           "BEGIN ATOMIC\n  SELECT 1;\n  SELECT 2;\nEND;\nSELECT pg_temp.two() AS two"
        << QByteArray("record0[0] = \"2\"; \r\n");
    QTest::newRow("MariaDB, procedure and CALL")
        << true
        << "CREATE OR REPLACE PROCEDURE window_two() BEGIN DECLARE x INT DEFAULT 1; "
           "SET x = x + 1; SELECT x AS two; END; CALL window_two()"
        << QByteArray("record0[0] = \"2\"; \r\n");
    QTest::newRow("MariaDB, DELIMITER lines")
        << true
        << "DELIMITER //\nCREATE OR REPLACE FUNCTION window_twice(x INT) RETURNS INT "
           "DETERMINISTIC\n"
           "BEGIN\n  RETURN x * 2;\nEND//\nDELIMITER ;\nSELECT window_twice(21) AS v;"
        << QByteArray("record0[0] = \"42\"; \r\n");
}

// The window and zarno-export split a text alike: the same text gives the
// same file through both.
void TestWindowWork::bodiesRunAlikeInWindowAndExporter()
{
    QFETCH(bool, mariadb);
    QFETCH(QString, statement);
    QFETCH(QByteArray, lastLine);
    const QString database = QString::fromStdString(mariadb ? mariatest::database(m_mariaServer)
                                                            : pgtest::database(m_server));
    // The exporter first: the window keeps its result's snapshot open, and
    // with it a lock on the routine that a CREATE OR REPLACE would wait for.
    const QString exporterFile = m_dir->filePath("exporter.js");
    const testsupport::ExporterRun exported =
        testsupport::runExporter({"-d", database, "-s", statement, "-o", exporterFile});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());

    run(statement, database);
    QVERIFY2(statusText() == "1 row", qPrintable(statusText()));
    const QString windowFile = m_dir->filePath("window.js");
    startExport(windowFile);
    QTRY_VERIFY2_WITH_TIMEOUT(!workbench()->isExporting(), "the export did not end", 30000);
    QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
    const QByteArray js = readAll(windowFile);
    QVERIFY2(js.endsWith(lastLine), js.right(80).constData());
    QVERIFY2(readAll(exporterFile) == js, "zarno-export wrote another file than the window");
}

QTEST_MAIN(TestWindowWork)
#include "tst_windowwork.moc"
