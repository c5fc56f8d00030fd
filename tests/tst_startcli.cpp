// `zarno`'s command line on a machine without a display: help, the version
// and every mistake are answered on the terminal before the window's
// application object (which needs a display) exists; no Qt platform message,
// no abort.
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStartCli : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisplay_data();
    void withoutDisplay();
    void noWindowWithoutDisplay_data();
    void noWindowWithoutDisplay();
    void offscreenStillOpens();
};

void TestStartCli::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out"); // "..." and the end, or exact
    QTest::addColumn<QByteArray>("err");
    // A null array compared with run.err or run.out means that nothing may be written on that
    // stream.
    const QByteArray none;
    // The leading "..." is a marker for withoutDisplay: only the text after the three dots must
    // end the output, and the output must start with "Usage: zarno ".
    const QByteArray usageEnd = "...accepted as well.\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usageEnd << none;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usageEnd << none;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("zarno 1.0\n")
                               << none;
    QTest::newRow("-V") << QStringList{"-V"} << 0 << QByteArray("zarno 1.0\n") << none;
    // The short "-v" is expected to print the same version line as "--version" and "-V".
    QTest::newRow("-v, Qt's short form of old")
        << QStringList{"-v"} << 0 << QByteArray("zarno 1.0\n") << none;
    // Help is answered with status 0 even after a file name, or after Qt's own options such as
    // "-platform xcb", without any display being opened.
    QTest::newRow("help after a file") << QStringList{"shop.db", "--help"} << 0 << usageEnd << none;
    QTest::newRow("help with Qt's options")
        << QStringList{"-platform", "xcb", "--help"} << 0 << usageEnd << none;
    // Regression: each of these aborted with Qt's platform message (134).
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 1 << none
                             << QByteArray("zarno: unknown option '--bogus' (see --help)\n");
    // An unknown option is reported with status 1 even when a file follows it, and nothing goes to
    // standard output.
    QTest::newRow("-x") << QStringList{"-x", "shop.db"} << 1 << none
                        << QByteArray("zarno: unknown option '-x' (see --help)\n");
    QTest::newRow("two files") << QStringList{"a", "b"} << 1 << none
                               << QByteArray("zarno: give at most one database or SQL file (see "
                                             "--help)\n");
    // "-style" expects a value, so on its own it is reported as missing that value.
    QTest::newRow("Qt's option without its value")
        << QStringList{"-style"} << 1 << none
        << QByteArray("zarno: missing value after '-style' (see --help)\n");
    // After "--", "-a" counts as a file name and not as an option, which makes two files.
    QTest::newRow("two files after --") << QStringList{"--", "-a", "b"} << 1 << none
                                        << QByteArray("zarno: give at most one database or SQL "
                                                      "file (see --help)\n");
}

void TestStartCli::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // The environment list drops DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, so each run sees no
    // display and no chosen platform.
    const testsupport::ExporterRun run = testsupport::runProgram(
        testsupport::builtProgram("zarno"), arguments,
        {.environment = {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM"}});
    QCOMPARE(run.err, err);
    // For rows marked with "...", only the beginning and the end of the usage text are checked.
    // The whole output is also the failure message.
    if (out.startsWith("..."))
        QVERIFY2(run.out.endsWith(out.mid(3)) && run.out.startsWith("Usage: zarno "),
                 run.out.constData());
    else
        QCOMPARE(run.out, out);
    // The exit code is compared last, so a mismatch in the text is reported first, with the text
    // itself.
    QCOMPARE(run.exitCode, status);
}

void TestStartCli::noWindowWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // besides no DISPLAY, WAYLAND_DISPLAY, platform
    QTest::addColumn<QByteArray>("err");
    const QByteArray noDisplay = "zarno: cannot open a window: no display (DISPLAY is not set)\n";
    // Regression: each aborted (134) after six lines of Qt's messages.
    QTest::newRow("nothing set") << QStringList{} << QStringList{} << noDisplay;
    QTest::newRow("a database to open") << QStringList{"shop.db"} << QStringList{} << noDisplay;
    // An empty DISPLAY is expected to be treated the same as an unset one.
    QTest::newRow("empty DISPLAY") << QStringList{} << QStringList{"DISPLAY="} << noDisplay;
    // ":97" names a display where no server is expected to listen, and the message repeats that
    // name.
    QTest::newRow("a display with no server")
        << QStringList{} << QStringList{"DISPLAY=:97"}
        << QByteArray("zarno: cannot open a window: could not connect to display :97\n");
    // With "-platform xcb" given, the wording changes to "could not connect to display", even
    // though DISPLAY is unset.
    QTest::newRow("-platform xcb without a display")
        << QStringList{"-platform", "xcb"} << QStringList{}
        << QByteArray("zarno: cannot open a window: could not connect to display (DISPLAY is not "
                      "set)\n");
}

void TestStartCli::noWindowWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, err);
    const testsupport::ExporterRun run = testsupport::runProgram(
        testsupport::builtProgram("zarno"), arguments,
        {.environment =
             QStringList{"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM"} + environment});
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, QByteArray());
    // Every row must fail with status 1 and write nothing on standard output.
    QCOMPARE(run.exitCode, 1);
}

void TestStartCli::offscreenStillOpens()
{
    // The tests' own platform needs no display: the window opens and waits
    // in its event loop, where it is ended.
    QTemporaryDir home;
    QProcess zarno;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // The offscreen platform is chosen through the environment, with no display variable left.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Pointing XDG_CONFIG_HOME at a temporary folder keeps the program's settings away from the
    // user's own configuration.
    environment.insert("XDG_CONFIG_HOME", home.path());
    zarno.setProcessEnvironment(environment);
    zarno.start(testsupport::builtProgram("zarno"), {});
    QVERIFY(zarno.waitForStarted());
    // On Linux, /proc/<pid>/wchan names the kernel function the process is sleeping in.
    const QString wchan = QStringLiteral("/proc/%1/wchan").arg(zarno.processId());
    // The loop waits up to 60 s until the process either sleeps in a poll, which is its event loop
    // waiting, or has ended. The QCOMPARE below tells these two outcomes apart.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::readAll(wchan).contains("poll") ||
                                 zarno.state() == QProcess::NotRunning,
                             60000);
    QCOMPARE(zarno.state(), QProcess::Running);
    // Nothing else would end the waiting window, so the process is killed.
    zarno.kill();
    QVERIFY(zarno.waitForFinished(60000));
    // Qt's own notes of the offscreen platform may be there; no line of ours.
    const QByteArray err = zarno.readAllStandardError();
    // Any line starting with "zarno:" would be one of the program's own error messages.
    QVERIFY2(!err.contains("zarno:"), err.constData());
}

QTEST_GUILESS_MAIN(TestStartCli)
#include "tst_startcli.moc"
