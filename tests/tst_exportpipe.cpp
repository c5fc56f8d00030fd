// zarno-export as a filter whose reader stops early (`-o - | head -c 10`):
// on every engine, native or through ODBC, it ends as any filter does, by
// SIGPIPE and without a word, unless its caller set SIGPIPE aside; then it
// says why the output failed.
#include "mariatestserver.h"
#include "odbctestdrivers.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include <QtTest>

class TestExportPipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readerStopsEarly_data();
    void readerStopsEarly();

private:
    std::string database(const QString &engine) const;

    QTemporaryDir m_dir;
    pgtest::Server m_pg;
    mariatest::Server m_maria;
    QString m_sqliteFile;
};

void TestExportPipe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    pgtest::isolateFromUserSettings();
    mariatest::isolateFromUserSettings(m_dir.path());
    m_pg = pgtest::fixtureServer();
    m_maria = mariatest::fixtureServer();
    QVERIFY2(m_pg.isValid() && m_maria.isValid(), "the test servers did not start");
    QVERIFY(odbctest::useDrivers(m_dir.filePath(QStringLiteral("odbc"))));
    m_sqliteFile = m_dir.filePath(QStringLiteral("plain.db"));
    QVERIFY(testsupport::makeSqliteFile(m_sqliteFile, "CREATE TABLE t (x int)"));
}

std::string TestExportPipe::database(const QString &engine) const
{
    if (engine == u"PostgreSQL")
        return pgtest::database(m_pg);
    if (engine == u"MariaDB")
        return mariatest::database(m_maria);
    if (engine == u"psqlODBC")
        return odbctest::postgres(m_pg);
    if (engine == u"MariaDB ODBC")
        return odbctest::mariadb(m_maria);
    if (engine == u"SQLite ODBC")
        return odbctest::sqlite(m_sqliteFile);
    return m_sqliteFile.toStdString();
}

void TestExportPipe::readerStopsEarly_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement"); // far more rows than a pipe holds
    QTest::addColumn<bool>("callerIgnoresSignal");
    QTest::addColumn<QByteArray>("err"); // standard error, then the exit status
    const char *const counting = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                 "WHERE x < 200000) SELECT x FROM c";
    const QList<std::pair<const char *, const char *>> engines{
        {"SQLite", counting},
        {"PostgreSQL", "SELECT generate_series(1, 200000) AS x"},
        // Regression: MariaDB Connector/C ignores SIGPIPE, and the export
        // said "Cannot write the output: Broken pipe" and exited 4.
        {"MariaDB", "SELECT seq AS x FROM seq_1_to_200000"},
        {"psqlODBC", "SELECT generate_series(1, 200000) AS x"},
        {"MariaDB ODBC", "SELECT seq AS x FROM seq_1_to_200000"},
        {"SQLite ODBC", counting},
    };
    for (const auto &[engine, statement] : engines)
        QTest::addRow("%s", engine) << engine << statement << false << QByteArray("status 141\n");
    // A caller that set the signal aside is told why the output failed.
    for (const auto &[engine, statement] : engines.mid(0, 3))
        QTest::addRow("%s, caller ignores SIGPIPE", engine)
            << engine << statement << true
            << QByteArray("zarno-export: Cannot write the output: Broken pipe\nstatus 4\n");
}

void TestExportPipe::readerStopsEarly()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    QFETCH(bool, callerIgnoresSignal);
    QFETCH(QByteArray, err);
    // dash has no PIPESTATUS: the exporter's status follows its own words
    // on standard error.
    const QString shell = QStringLiteral("%1( \"$0\" \"$@\"; echo \"status $?\" >&2 ) | head -c 10")
                              .arg(callerIgnoresSignal ? "trap '' PIPE; " : "");
    const testsupport::ExporterRun run = testsupport::runProgram(
        "/bin/sh", {"-c", shell, testsupport::exporterPath(), "-d",
                    QString::fromStdString(database(engine)), "-s", statement, "-o", "-"});
    QCOMPARE(run.err, err);
    QCOMPARE(run.out.size(), 10);
    QCOMPARE(run.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestExportPipe)
#include "tst_exportpipe.moc"
