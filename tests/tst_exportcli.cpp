// zarno-export as a script would use it: success is silent, a failure is one
// clear line and leaves the previous output file as it was.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using testsupport::readAll;

using Run = testsupport::ExporterRun;
using testsupport::runExporter;

class TestExportCli : public QObject
{
    Q_OBJECT

private slots:
    void exportsDemoSilently();
    void standardOutput();
    void sqlFile();
    void sqlFileReadsAsTheWindowDoes_data();
    void sqlFileReadsAsTheWindowDoes();
    void failures_data();
    void failures();
    void corruptSchemaIsOneLine();
    void help();
    void nulEndsTheStatement();
    void outputIsTheDatabase_data();
    void outputIsTheDatabase();
    void outputIsNoRegularFile();
    void fullDiskKeepsPreviousFile();
    void fileNamedLikeKeywords();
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

void TestExportCli::sqlFileReadsAsTheWindowDoes_data()
{
    // The window loads a file as UTF-8 or else Latin-1, with LF line ends;
    // a literal spanning lines must reach the engine the same from here.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::newRow("CR LF inside a literal")
        << QByteArray("SELECT 'a\r\nb' AS x") << QString::fromUtf8("SELECT 'a\nb' AS x");
    QTest::newRow("lone CR inside a literal")
        << QByteArray("SELECT 'a\rb' AS x") << QString::fromUtf8("SELECT 'a\nb' AS x");
    QTest::newRow("Latin-1 byte") << QByteArray("SELECT 'caf\xe9' AS x")
                                  << QString::fromUtf8("SELECT 'caf\u00e9' AS x");
    QTest::newRow("UTF-8 kept") << QByteArray("SELECT 'caf\xc3\xa9' AS x")
                                << QString::fromUtf8("SELECT 'caf\u00e9' AS x");
}

void TestExportCli::sqlFileReadsAsTheWindowDoes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QTemporaryDir dir;
    const QString sql = dir.filePath("q.sql");
    testsupport::writeAll(sql, file);
    const Run fromFile = runExporter({"--sql-file", sql, "-o", "-"});
    const Run fromText = runExporter({"-s", typed, "-o", "-"});
    QVERIFY2(fromFile.exitCode == 0, fromFile.err.constData());
    QVERIFY2(fromText.exitCode == 0, fromText.err.constData());
    QCOMPARE(fromFile.out, fromText.out);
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
    QTest::newRow("read timeout that is no number")
        << QStringList{"--read-timeout", "soon", "-s", "SELECT 1", "-o", "OUT"}
        << QByteArray("zarno-export: --read-timeout needs a whole number of seconds, not 'soon'\n");
    QTest::newRow("missing statement file")
        << QStringList{"-f", "/nonexistent/q.sql", "-o", "OUT"}
        << QByteArray(
               "zarno-export: Cannot read file /nonexistent/q.sql: No such file or directory\n");
    // Regression: a directory read as an empty statement ("There is no SQL statement to run").
    QTest::newRow("statement file is a directory")
        << QStringList{"-f", "/", "-o", "OUT"}
        << QByteArray("zarno-export: Cannot read file /: Is a directory\n");
    // Regression: a statement without columns exited 0 with a 0-field file.
    // Regression: taken for an SQLite file name, and printed with its password.
    QTest::newRow("address of another scheme")
        << QStringList{"-d", "mysqlx://ann:hunter2@127.0.0.1/shop", "-s", "SELECT 1", "-o", "OUT"}
        << QByteArray("zarno-export: Zarno cannot open mysqlx:// addresses: "
                      "mysqlx://ann@127.0.0.1/shop names a kind of database it does not read "
                      "(it reads SQLite files, postgresql:// and mariadb:// or mysql:// "
                      "addresses)\n");
    QTest::newRow("statement without a result")
        << QStringList{"-s", "PRAGMA foreign_keys = 1", "-o", "OUT"}
        << QByteArray("zarno-export: the statement returns no result to export\n");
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

// Regression: the schema's text came out with its line breaks, over three lines.
void TestExportCli::corruptSchemaIsOneLine()
{
    QTemporaryDir dir;
    const QString database = dir.filePath("corrupt.db");
    QVERIFY(testsupport::makeSqliteFile(database, testsupport::kCorruptSchemaScript));
    Run run = runExporter({"-d", database, "-s", "SELECT * FROM t", "-o", dir.filePath("t.js")});
    QVERIFY(run.exitCode > 0);
    QCOMPARE(run.err, QByteArray("zarno-export: malformed database schema (t) - unrecognized "
                                 "token: \"'oops here\"\n"));
}

void TestExportCli::help()
{
    Run run = runExporter({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: zarno-export"));
}

void TestExportCli::nulEndsTheStatement()
{
    // Regression: a NUL in the statement file looped forever at 100% CPU.
    QTemporaryDir dir;
    const QString sql = dir.filePath("n.sql");
    testsupport::writeAll(sql, QByteArray("SELECT 1 AS a\0; DROP TABLE x", 29));
    Run run = runExporter({"--sql-file", sql, "-o", "-"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.endsWith("/* */ \r\nrecord0[0] = \"1\"; \r\n"), run.out.constData());
}

void TestExportCli::outputIsTheDatabase_data()
{
    // DB is the database file, OTHER a second one, DIR their folder.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("clash");
    // Regression: each of these replaced the database with the .js file and exited 0.
    QTest::newRow("same path") << "DB"
                               << "SELECT * FROM t"
                               << "DB"
                               << "DB";
    QTest::newRow("through dot slash") << "s.db"
                                       << "SELECT * FROM t"
                                       << "./s.db"
                                       << "DB";
    QTest::newRow("through a symlink") << "DB"
                                       << "SELECT * FROM t"
                                       << "DIR/link.js"
                                       << "DB";
    QTest::newRow("file URI") << "file:DB?mode=ro"
                              << "SELECT * FROM t"
                              << "DB"
                              << "DB";
    QTest::newRow("attached database") << "DB"
                                       << "ATTACH 'OTHER' AS o; SELECT * FROM o.u"
                                       << "OTHER"
                                       << "OTHER";
    QTest::newRow("journal") << "DB"
                             << "SELECT * FROM t"
                             << "DB-journal"
                             << "DB-journal";
    QTest::newRow("write-ahead log") << "DB"
                                     << "SELECT * FROM t"
                                     << "DB-wal"
                                     << "DB-wal";
    // Regression: a journal not there yet, named relative to the run's folder
    // or belonging to an attached database, was written and broke the readers.
    QTest::newRow("journal by a bare name") << "DB"
                                            << "SELECT * FROM t"
                                            << "s.db-journal"
                                            << "DB-journal";
    QTest::newRow("attached database's journal") << "DB"
                                                 << "ATTACH 'OTHER' AS o; SELECT * FROM o.u"
                                                 << "OTHER-journal"
                                                 << "OTHER-journal";
}

void TestExportCli::outputIsTheDatabase()
{
    QFETCH(QString, database);
    QFETCH(QString, statement);
    QFETCH(QString, output);
    QFETCH(QString, clash);
    QTemporaryDir dir;
    const QString db = dir.filePath("s.db");
    const QString other = dir.filePath("o.db");
    QVERIFY(testsupport::makeSqliteFile(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    QVERIFY(testsupport::makeSqliteFile(other, "CREATE TABLE u(y); INSERT INTO u VALUES (2);"));
    QVERIFY(QFile::link(db, dir.filePath("link.js")));
    const QByteArray dbBytes = readAll(db), otherBytes = readAll(other);
    const auto place = [&](QString text) {
        return text.replace("OTHER", other).replace("DIR", dir.path()).replace("DB", db);
    };

    Run run = runExporter({"-d", place(database), "-s", place(statement), "-o", place(output)},
                          dir.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err), "zarno-export: Cannot write to " + place(output) +
                                             ": it is the database file " + place(clash) +
                                             " that the statement reads; choose another file\n");
    QCOMPARE(readAll(db), dbBytes);
    QCOMPARE(readAll(other), otherBytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
             (QStringList{"link.js", "o.db", "s.db"}));
}

void TestExportCli::outputIsNoRegularFile()
{
    // Regression: -o /dev/null replaced the device with a regular file, and a
    // FIFO's reader got nothing.
    Run toNull = runExporter({"-s", "SELECT 1", "-o", "/dev/null"});
    QCOMPARE(toNull.exitCode, 0);
    QVERIFY2(QFileInfo("/dev/null").isFile() == false && QFile::exists("/dev/null"),
             "/dev/null is no longer a device");
    QCOMPARE(readAll("/dev/null"), QByteArray());

    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.js");
    QVERIFY2(::mkfifo(fifo.toUtf8().constData(), 0600) == 0, "cannot make a FIFO");
    QProcess reader;
    reader.start("cat", {fifo});
    QVERIFY2(reader.waitForStarted(), "cannot start cat");
    Run run = runExporter({"-s", "SELECT 'a' AS x", "-o", fifo});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(reader.waitForFinished(60000), "the FIFO's reader never saw the end");
    QVERIFY2(reader.readAllStandardOutput().endsWith("/* */ \r\nrecord0[0] = \"a\"; \r\n"),
             "the FIFO's reader did not get the file");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{"pipe.js"});
}

void TestExportCli::fullDiskKeepsPreviousFile()
{
    // Regression: on a full disk, an export under 16 KiB emptied the previous
    // file and exited 0 without a word.
    testsupport::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.why().constData());
    const QString js = disk.filePath("out.js");
    testsupport::writeAll(js, "previous export");
    disk.fill();
    Run run = runExporter({"-s", "SELECT 1", "-o", js});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             "zarno-export: Cannot write to " + js + ": No space left on device\n");
    QCOMPARE(readAll(js), QByteArray("previous export"));
    QCOMPARE(QDir(disk.filePath(".")).entryList(QDir::Files), (QStringList{"filler", "out.js"}));
}

void TestExportCli::fileNamedLikeKeywords()
{
    // Regression: -d a=b.db failed with "invalid database address" although the file was there.
    QTemporaryDir dir;
    QVERIFY(testsupport::makeSqliteFile(dir.filePath("a=b.db"),
                                        "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    Run run = runExporter({"-d", "a=b.db", "-s", "SELECT x FROM t", "-o", "-"}, dir.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.endsWith("/* */ \r\nrecord0[0] = \"1\"; \r\n"), run.out.constData());
}

QTEST_GUILESS_MAIN(TestExportCli)
#include "tst_exportcli.moc"
