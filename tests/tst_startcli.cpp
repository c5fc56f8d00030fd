// `zarno`'s command line on a machine without a display: help, the version
// and every mistake are answered on the terminal before the window's
// application object (which needs a display) exists; no Qt platform message,
// no abort.
#include "testsupport.h"

#include <QTest>

class TestStartCli : public QObject
{
    Q_OBJECT

private slots:
    void withoutDisplay_data();
    void withoutDisplay();
};

void TestStartCli::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out"); // "..." and the end, or exact
    QTest::addColumn<QByteArray>("err");
    const QByteArray none;
    const QByteArray usageEnd = "...accepted as well.\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usageEnd << none;
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usageEnd << none;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QByteArray("zarno 1.0\n")
                               << none;
    QTest::newRow("-V") << QStringList{"-V"} << 0 << QByteArray("zarno 1.0\n") << none;
    QTest::newRow("-v, Qt's short form of old")
        << QStringList{"-v"} << 0 << QByteArray("zarno 1.0\n") << none;
    QTest::newRow("help after a file") << QStringList{"shop.db", "--help"} << 0 << usageEnd << none;
    QTest::newRow("help with Qt's options")
        << QStringList{"-platform", "xcb", "--help"} << 0 << usageEnd << none;
    // Regression: each of these aborted with Qt's platform message (134).
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 1 << none
                             << QByteArray("zarno: unknown option '--bogus' (see --help)\n");
    QTest::newRow("-x") << QStringList{"-x", "shop.db"} << 1 << none
                        << QByteArray("zarno: unknown option '-x' (see --help)\n");
    QTest::newRow("two files") << QStringList{"a", "b"} << 1 << none
                               << QByteArray("zarno: give at most one database or SQL file (see "
                                             "--help)\n");
    QTest::newRow("Qt's option without its value")
        << QStringList{"-style"} << 1 << none
        << QByteArray("zarno: missing value after '-style' (see --help)\n");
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
    const testsupport::ExporterRun run = testsupport::runProgram(
        testsupport::builtProgram("zarno"), arguments,
        {.environment = {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM"}});
    QCOMPARE(run.err, err);
    if (out.startsWith("..."))
        QVERIFY2(run.out.endsWith(out.mid(3)) && run.out.startsWith("Usage: zarno "),
                 run.out.constData());
    else
        QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, status);
}

QTEST_GUILESS_MAIN(TestStartCli)
#include "tst_startcli.moc"
