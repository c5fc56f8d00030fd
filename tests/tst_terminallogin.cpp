// zarno-export's password prompt on a real pseudo-terminal, against the
// test run's server that wants a password.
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

} // namespace

class TestTerminalLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void interruptRestoresEcho();
};

void TestTerminalLogin::initTestCase()
{
    pgtest::isolateFromUserSettings();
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
    QVERIFY2(waitForText(master, "User name [", seen), seen.constData());
    QVERIFY(::write(master, "\n", 1) == 1);
    QVERIFY2(waitForText(master, "Password: ", seen), seen.constData());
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
