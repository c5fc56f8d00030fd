// zarno-export as a script would use it: success is silent, a failure is one
// clear line and leaves the previous output file as it was.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::readAll;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out, err;
};

Run runExporter(const QStringList &arguments)
{
    QProcess process;
    process.start(testsupport::exporterPath(), arguments);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestExportCli : public QObject
{
    Q_OBJECT

private slots:
    void exportsDemoSilently();
    void standardOutput();
    void sqlFile();
    void failures_data();
    void failures();
    void help();
};

void TestExportCli::exportsDemoSilently()
{
    QTemporaryDir dir;
    QString js = dir.filePath("customers.js");
    Run run = runExporter({"--sql", "SELECT id, name FROM customers ORDER BY id", "--output", js});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray());
    QByteArray file = readAll(js);
    QVERIFY(file.startsWith("/* Created by Zarno - JavaScript generator\r\n"));
    QVERIFY(file.contains("var recs =100;\r\n"));
    QVERIFY(file.contains(
        "record0[0] = \"1\"; record1[0] = \"Caf\xC3\xA9 \\\"Le Petit\\\" Zinc\"; \r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"customers.js"});
}

void TestExportCli::standardOutput()
{
    Run run = runExporter({"-s", "SELECT 'a' AS x UNION ALL SELECT 'b'", "-o", "-"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.endsWith("/* */ \r\nrecord0[0] = \"a\"; \r\nrecord0[1] = \"b\"; \r\n"));
}

void TestExportCli::sqlFile()
{
    QTemporaryDir dir;
    QString sql = dir.filePath("q.sql");
    QFile file(sql);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("-- products without stock\r\nSELECT name\r\nFROM products\r\nWHERE stock = 0;\r\n");
    file.close();
    Run run = runExporter({"--sql-file", sql, "--output=-"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.endsWith("record0[0] = \"Sumatra Mandheling\"; \r\n"));
}

void TestExportCli::failures_data()
{
    QTest::addColumn<QStringList>("arguments"); // "OUT" stands for the output path
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("bad statement") << QStringList{"--sql", "SELECT * FROM nowhere", "-o", "OUT"}
                                   << QByteArray("zarno-export: no such table: nowhere\n");
    QTest::newRow("missing database")
        << QStringList{"--database", "/nonexistent/shop.db", "--sql", "SELECT 1", "-o", "OUT"}
        << QByteArray("zarno-export: unable to open database file: /nonexistent/shop.db\n");
    QTest::newRow("no statement")
        << QStringList{"-o", "OUT"}
        << QByteArray(
               "zarno-export: give the statement with exactly one of --sql and --sql-file\n");
    QTest::newRow("unknown option")
        << QStringList{"--sq", "SELECT 1", "-o", "OUT"}
        << QByteArray("zarno-export: unknown argument '--sq' (see --help)\n");
    QTest::newRow("missing statement file")
        << QStringList{"-f", "/nonexistent/q.sql", "-o", "OUT"}
        << QByteArray("zarno-export: Cannot open file /nonexistent/q.sql\n");
}

void TestExportCli::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QString js = dir.filePath("out.js");
    QFile previous(js);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("previous export");
    previous.close();
    arguments.replaceInStrings(QRegularExpression("^OUT$"), js);

    Run run = runExporter(arguments);
    QVERIFY(run.exitCode > 0);
    QCOMPARE(run.err, message);
    QCOMPARE(readAll(js), QByteArray("previous export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.js"});
}

void TestExportCli::help()
{
    Run run = runExporter({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: zarno-export"));
}

QTEST_GUILESS_MAIN(TestExportCli)
#include "tst_exportcli.moc"
