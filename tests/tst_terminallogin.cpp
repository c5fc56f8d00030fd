// zarno-export's password prompt on a real pseudo-terminal, against the
// test run's servers that want a password; and what it says without a
// terminal to ask on.
#include "mariatestserver.h"
#include "odbctestdrivers.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads from the terminal's master side until `text` shows up, or 30 s pass.
bool waitForText(int master, const QByteArray &text, QByteArray &seen)
{
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text) && timer.elapsed() < 30000) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 500) <= 0)
            continue;
        char block[512];
        const ssize_t got = ::read(master, block, sizeof block);
        if (got <= 0)
            return false;
        seen.append(block, got);
    }
    return seen.contains(text);
}

// zarno-export on a pseudo-terminal of its own (its controlling terminal).
pid_t startOnTerminal(const std::string &database, int *master)
{
    const QByteArray exporter = testsupport::exporterPath().toUtf8();
    const pid_t child = ::forkpty(master, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execl(exporter.constData(), exporter.constData(), "-d", database.c_str(), "-s",
                "SELECT 'in' AS x", "-o", "-", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Everything the terminal shows until the program ends, and its exit status.
int finish(pid_t child, int master, QByteArray &seen)
{
    char block[4096];
    ssize_t got;
    while ((got = ::read(master, block, sizeof block)) > 0)
        seen.append(block, got);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class TestTerminalLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void interruptRestoresEcho();
    void prompts_data();
    void prompts();
    void withoutTerminal_data();
    void withoutTerminal();

private:
    QTemporaryDir m_home, m_odbc;
};

void TestTerminalLogin::initTestCase()
{
    pgtest::isolateFromUserSettings();
    mariatest::isolateFromUserSettings(m_home.path());
    qunsetenv("PGUSER");
    QVERIFY(odbctest::useDrivers(m_odbc.path()));
}

// psql's way: an address that names the user is asked only its password;
// one that does not is asked the user name first.
void TestTerminalLogin::prompts_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("namesUser");
    QTest::newRow("PostgreSQL, user in the address") << "pg" << true;
    QTest::newRow("PostgreSQL, no user in the address") << "pg" << false;
    QTest::newRow("MariaDB, user in the address") << "mariadb" << true;
    QTest::newRow("MariaDB, no user in the address") << "mariadb" << false;
    QTest::newRow("ODBC, UID in the string") << "odbc" << true;
    QTest::newRow("ODBC, no UID in the string") << "odbc" << false;
}

void TestTerminalLogin::prompts()
{
    QFETCH(QString, engine);
    QFETCH(bool, namesUser);
    QString user, password;
    std::string database;
    if (engine == u"pg") {
        const pgtest::Server server = pgtest::fixtureServer();
        QVERIFY2(server.isValid(), "no conninfo from tests/pgserver.sh");
        user = server.user;
        password = server.password;
        database = namesUser ? pgtest::database(server, false)
                             : QStringLiteral("host=%1 port=%2 dbname=%3")
                                   .arg(server.host, server.port, server.dbname)
                                   .toStdString();
    } else if (engine == u"odbc") {
        // psqlODBC, given the login the terminal asked for as UID and PWD.
        const pgtest::Server server = pgtest::fixtureServer();
        QVERIFY2(server.isValid(), "no conninfo from tests/pgserver.sh");
        user = server.user;
        password = server.password;
        database = QStringLiteral("odbc:Driver={PostgreSQL Unicode};Server=%1;Port=%2;"
                                  "Database=%3")
                       .arg(server.host, server.port, server.dbname)
                       .toStdString();
        if (namesUser)
            database += ";UID=" + user.toStdString();
    } else {
        const mariatest::Server server = mariatest::fixtureServer();
        QVERIFY2(server.isValid(), "no conninfo from tests/mariadbserver.sh");
        user = server.user;
        password = server.password;
        database = namesUser ? mariatest::database(server, false)
                             : QStringLiteral("mariadb://%1:%2/%3")
                                   .arg(server.host, server.port, server.dbname)
                                   .toStdString();
    }
    int master = -1;
    const pid_t child = startOnTerminal(database, &master);
    QVERIFY2(child > 0, "cannot open a pseudo-terminal");
    QByteArray seen;
    if (namesUser) {
        QVERIFY2(waitForText(master, "Password for user " + user.toUtf8() + ": ", seen),
                 seen.constData());
    } else {
        QVERIFY2(waitForText(master, "User name [", seen), seen.constData());
        const QByteArray name = user.toUtf8() + "\n";
        QVERIFY(::write(master, name.constData(), name.size()) == name.size());
        QVERIFY2(waitForText(master, "Password: ", seen), seen.constData());
    }
    const QByteArray typed = password.toUtf8() + "\n";
    QVERIFY(::write(master, typed.constData(), typed.size()) == typed.size());
    const int status = finish(child, master, seen);
    QVERIFY2(status == 0, seen.constData());
    QCOMPARE(seen.contains("User name ["), !namesUser);
    QVERIFY2(!seen.contains(password.toUtf8()), "the password was echoed");
    // The file's CR LF, and the terminal's CR before the LF.
    QVERIFY2(seen.endsWith("record0[0] = \"in\"; \r\r\n"), seen.constData());
}

// Without a terminal the login cannot be asked for: exit status 2, and the
// one line names where each engine's own client looks for a password.
void TestTerminalLogin::withoutTerminal_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("where");
    QTest::newRow("PostgreSQL") << "pg"
                                << "~/.pgpass or PGPASSWORD";
    // Regression: named ~/.pgpass for a MariaDB address.
    QTest::newRow("MariaDB") << "mariadb"
                             << "~/.my.cnf or MYSQL_PWD";
    QTest::newRow("ODBC") << "odbc"
                          << "the data source in odbc.ini";
}

void TestTerminalLogin::withoutTerminal()
{
    QFETCH(QString, engine);
    QFETCH(QString, where);
    const pgtest::Server pg = pgtest::fixtureServer();
    const std::string database =
        engine == u"pg"     ? pgtest::database(pg, false)
        : engine == u"odbc" ? QStringLiteral("odbc:Driver={PostgreSQL Unicode};Server=%1;Port=%2;"
                                             "Database=%3;UID=%4")
                                  .arg(pg.host, pg.port, pg.dbname, pg.user)
                                  .toStdString()
                            : mariatest::database(mariatest::fixtureServer(), false);
    // runProgram starts it in a session of its own: no controlling terminal.
    const testsupport::ExporterRun run = testsupport::runProgram(
        testsupport::exporterPath(),
        {"-d", QString::fromStdString(database), "-s", "SELECT 1", "-o", "-"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err),
             "zarno-export: the database " + QString::fromStdString(database) +
                 " needs a password and there is no terminal to ask for it; give it in the "
                 "database string, " +
                 where + "\n");
    QCOMPARE(run.out, QByteArray());
}

void TestTerminalLogin::interruptRestoresEcho()
{
    // Regression: Ctrl-C at the password prompt left the terminal's echo off.
    const pgtest::Server server = pgtest::fixtureServer();
    QVERIFY2(server.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    const QByteArray exporter = testsupport::exporterPath().toUtf8();
    const QByteArray database = QByteArray::fromStdString(pgtest::database(server, false));

    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY2(child >= 0, "cannot open a pseudo-terminal");
    if (child == 0) {
        ::execl(exporter.constData(), exporter.constData(), "-d", database.constData(), "-s",
                "SELECT 1", "-o", "-", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    QByteArray seen;
    // The address names the user: only the password is asked for.
    QVERIFY2(waitForText(master, "Password for user " + server.user.toUtf8() + ": ", seen),
             seen.constData());
    termios during{};
    QVERIFY(::tcgetattr(master, &during) == 0);
    QVERIFY2(!(during.c_lflag & ECHO), "echo is on while the password is typed");

    const char interrupt = static_cast<char>(during.c_cc[VINTR]); // Ctrl-C
    QVERIFY(::write(master, &interrupt, 1) == 1);
    int status = 0;
    QVERIFY(::waitpid(child, &status, 0) == child);
    termios after{};
    QVERIFY(::tcgetattr(master, &after) == 0);
    ::close(master);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT, "the prompt did not end by Ctrl-C");
    QVERIFY2(after.c_lflag & ECHO, "Ctrl-C at the password prompt left the echo off");
}

QTEST_GUILESS_MAIN(TestTerminalLogin)
#include "tst_terminallogin.moc"
