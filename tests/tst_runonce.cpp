// One execution per run, on every engine and driver: each statement of a text
// runs once, the database keeps what an export's text wrote only when the
// file is whole, and the window holds no transaction once its grid has read
// the last row.
#include "mariatestserver.h"
#include "odbctestdrivers.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include "control/gridloader.h"
#include "control/workbench.h"
#include "query/connection.h"
#include "testdataset.h"
#include "query/queryerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

constexpr int kBigRows = 20000;

struct EngineRow
{
    const char *name;
    const char *engine;
    bool odbc;
};
// The engines on a server, natively and through their ODBC drivers.
constexpr EngineRow kServerEngines[] = {{"PostgreSQL", "pg", false},
                                        {"MariaDB", "maria", false},
                                        {"psqlODBC", "pg", true},
                                        {"MariaDB Connector/ODBC", "maria", true}};

} // namespace

class TestRunOnce : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sideEffectRunsOnce_data();
    void sideEffectRunsOnce();
    void randomRowsCountedAsWritten_data();
    void randomRowsCountedAsWritten();
    void fullDiskKeepsNothing_data();
    void fullDiskKeepsNothing();
    void midStreamFailureKeepsNothing_data();
    void midStreamFailureKeepsNothing();
    void failingCallKeepsNothing_data();
    void failingCallKeepsNothing();
    void windowHoldsNoTransaction_data();
    void windowHoldsNoTransaction();

private:
    // Rows for each engine: "engine" ("sqlite", "pg", "maria") and "odbc"
    // (through its ODBC driver rather than natively).
    static void addEngineColumns();
    static void addEngineRow(const char *name, const char *engine, bool odbc);
    static void addEveryEngine();
    // The database string zarno-export and the window are given.
    std::string database(const QString &engine, bool odbc) const;
    // Runs `script` natively and keeps what it did.
    bool runSql(const QString &engine, const std::string &script) const;
    // The first field of the first record of `statement`, read natively.
    QString value(const QString &engine, const std::string &statement) const;
    // `statement` written into a .js file by zarno-export, as Node.js loads
    // it ({fields, recs, cols}); `failure` says why there is none.
    QJsonObject exportedForNode(const QString &engine, bool odbc, const QString &statement,
                                QByteArray &failure) const;

    QTemporaryDir m_home, m_files;
    QString m_sqlite;
    pgtest::Server m_pg;
    mariatest::Server m_maria;
};

void TestRunOnce::initTestCase()
{
    pgtest::isolateFromUserSettings();
    mariatest::isolateFromUserSettings(m_home.path());
    m_pg = pgtest::fixtureServer();
    m_maria = mariatest::fixtureServer();
    QVERIFY2(m_pg.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    QVERIFY2(m_maria.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");
    QVERIFY(odbctest::useDrivers(m_files.filePath(QStringLiteral("odbc"))));
    m_sqlite = m_files.filePath(QStringLiteral("once.db"));
    QVERIFY(testsupport::makeSqliteFile(
        m_sqlite, "CREATE TABLE once_big AS WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL "
                  "SELECT n + 1 FROM g WHERE n < " +
                      std::to_string(kBigRows) +
                      ") SELECT n, printf('%.50c', 'x') AS pad FROM g"));
    QVERIFY(pgtest::runSql(m_pg, "DROP TABLE IF EXISTS once_big; "
                                 "CREATE TABLE once_big AS SELECT g AS n, repeat('x', 50) AS pad "
                                 "FROM generate_series(1, " +
                                     std::to_string(kBigRows) + ") g"));
    QVERIFY(mariatest::runSql(m_maria, "DROP TABLE IF EXISTS once_big; "
                                       "CREATE TABLE once_big ENGINE=InnoDB AS SELECT seq AS n, "
                                       "REPEAT('x', 50) AS pad FROM seq_1_to_" +
                                           std::to_string(kBigRows) +
                                           "; CREATE OR REPLACE VIEW once_random AS SELECT seq "
                                           "FROM seq_1_to_20000 WHERE RAND() < 0.5"));
}

// Each test starts from an empty table once_w on every engine.
void TestRunOnce::init()
{
    for (const QString engine : {"sqlite", "pg", "maria"})
        QVERIFY(runSql(engine, engine == u"maria"
                                   ? "DROP TABLE IF EXISTS once_w; "
                                     "CREATE TABLE once_w (x INT PRIMARY KEY) ENGINE=InnoDB"
                                   : "DROP TABLE IF EXISTS once_w; "
                                     "CREATE TABLE once_w (x int PRIMARY KEY)"));
}

void TestRunOnce::addEngineColumns()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("odbc");
}

void TestRunOnce::addEngineRow(const char *name, const char *engine, bool odbc)
{
    QTest::newRow(name) << QString::fromLatin1(engine) << odbc;
}

void TestRunOnce::addEveryEngine()
{
    addEngineColumns();
    addEngineRow("SQLite", "sqlite", false);
    addEngineRow("PostgreSQL", "pg", false);
    addEngineRow("MariaDB", "maria", false);
    addEngineRow("SQLite ODBC driver", "sqlite", true);
    addEngineRow("psqlODBC", "pg", true);
    addEngineRow("MariaDB Connector/ODBC", "maria", true);
}

std::string TestRunOnce::database(const QString &engine, bool odbc) const
{
    if (engine == u"pg")
        return odbc ? odbctest::postgres(m_pg) : pgtest::database(m_pg);
    if (engine == u"maria")
        return odbc ? odbctest::mariadb(m_maria) : mariatest::database(m_maria);
    return odbc ? odbctest::sqlite(m_sqlite) : m_sqlite.toStdString();
}

bool TestRunOnce::runSql(const QString &engine, const std::string &script) const
{
    try {
        auto connection = openConnection(database(engine, false), nullptr);
        connection->run(script + ";\nSELECT 1", ResultReading::Browse);
        connection->endRun(RunEnd::Commit);
        return true;
    } catch (const QueryError &error) {
        qWarning("%s", error.what());
        return false;
    }
}

QString TestRunOnce::value(const QString &engine, const std::string &statement) const
{
    TestDataset dataset;
    dataset.setDatabase(database(engine, false));
    dataset.setStatement(statement);
    try {
        dataset.open();
    } catch (const QueryError &error) {
        return QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
    return testsupport::firstFieldValues(dataset).value(0);
}

QJsonObject TestRunOnce::exportedForNode(const QString &engine, bool odbc,
                                         const QString &statement, QByteArray &failure) const
{
    QTemporaryDir out;
    const QString js = out.filePath(QStringLiteral("out.js"));
    const testsupport::ExporterRun run = testsupport::runExporter(
        {"-d", QString::fromStdString(database(engine, odbc)), "-s", statement, "-o", js});
    if (run.exitCode != 0) {
        failure = run.err;
        return {};
    }
    bool loaded = false;
    const QJsonObject file =
        QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &loaded)).object();
    if (!loaded)
        failure = "Node.js could not load the file";
    return file;
}

void TestRunOnce::sideEffectRunsOnce_data()
{
    addEngineColumns();
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("records");
    const auto rows = [](const char *name, const char *engine, bool odbc) {
        const QString next =
            QString::fromLatin1(engine) == u"pg" ? "nextval('once_seq')" : "NEXTVAL(once_seq)";
        const QString many = QString::fromLatin1(engine) == u"pg"
                                 ? "FROM generate_series(1, 1000)"
                                 : "FROM seq_1_to_1000";
        QTest::newRow(qPrintable(QStringLiteral("%1, last of several").arg(name)))
            << QString::fromLatin1(engine) << odbc << "SELECT 1 AS one; SELECT " + next + " AS n"
            << 1;
        QTest::newRow(qPrintable(QStringLiteral("%1, alone over many rows").arg(name)))
            << QString::fromLatin1(engine) << odbc << "SELECT " + next + " AS n " + many << 1000;
    };
    for (const EngineRow &row : kServerEngines)
        rows(row.name, row.engine, row.odbc);
}

// A function with a side effect (a sequence's next value) is called once per
// record written: neither the count before the records nor the text's
// transaction runs the statement a second time.
void TestRunOnce::sideEffectRunsOnce()
{
    QFETCH(QString, engine);
    QFETCH(bool, odbc);
    QFETCH(QString, statement);
    QFETCH(int, records);
    // NOCACHE: MariaDB's peek would otherwise jump past a cache of 1000.
    QVERIFY(runSql(engine, engine == u"pg"
                               ? "DROP SEQUENCE IF EXISTS once_seq; CREATE SEQUENCE once_seq"
                               : "DROP SEQUENCE IF EXISTS once_seq; CREATE SEQUENCE once_seq NOCACHE"));
    const std::string peek =
        engine == u"pg"
            ? "SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END FROM once_seq"
            : "SELECT next_not_cached_value FROM once_seq";
    QCOMPARE(value(engine, peek), QStringLiteral("1"));
    QByteArray failure;
    const QJsonObject file = exportedForNode(engine, odbc, statement, failure);
    QVERIFY2(failure.isEmpty(), failure.constData());
    QCOMPARE(file.value("recs").toInt(), records);
    QCOMPARE(value(engine, peek), QString::number(records + 1));
}

void TestRunOnce::randomRowsCountedAsWritten_data()
{
    addEngineColumns();
    QTest::addColumn<QString>("statement");
    const QString sqlite = "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g "
                           "WHERE n < 20000) SELECT n FROM g WHERE abs(random()) % 2 = 0";
    const QString pg = "SELECT g FROM generate_series(1, 20000) g WHERE random() < 0.5";
    const QString maria = "SELECT seq FROM seq_1_to_20000 WHERE RAND() < 0.5";
    QTest::newRow("SQLite") << "sqlite" << false << sqlite;
    QTest::newRow("PostgreSQL") << "pg" << false << pg;
    QTest::newRow("MariaDB") << "maria" << false << maria;
    QTest::newRow("MariaDB, after other statements") << "maria" << false << "SELECT 1; " + maria;
    // Read as a plain scan, but a view is counted only as it is read.
    QTest::newRow("MariaDB, a view") << "maria" << false << "SELECT seq FROM once_random";
    QTest::newRow("MariaDB Connector/ODBC") << "maria" << true << maria;
}

// Regression: MariaDB counted a query by running it wrapped in COUNT(*), so a
// query whose rows change from run to run could not be exported at all.
void TestRunOnce::randomRowsCountedAsWritten()
{
    QFETCH(QString, engine);
    QFETCH(bool, odbc);
    QFETCH(QString, statement);
    QByteArray failure;
    const QJsonObject file = exportedForNode(engine, odbc, statement, failure);
    QVERIFY2(failure.isEmpty(), failure.constData());
    const int records = file.value("recs").toInt();
    QVERIFY2(records > 5000 && records < 15000, qPrintable(QString::number(records)));
    QCOMPARE(file.value("cols").toArray().at(0).toArray().size(), records);
}

void TestRunOnce::fullDiskKeepsNothing_data()
{
    addEveryEngine();
}

// An output that fails (here a full disk) undoes what the text wrote: a user
// who frees space and runs the export again does not insert twice.
void TestRunOnce::fullDiskKeepsNothing()
{
    QFETCH(QString, engine);
    QFETCH(bool, odbc);
    testsupport::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.why().constData());
    const QString target = disk.filePath(QStringLiteral("big.js"));
    const testsupport::ExporterRun run = testsupport::runExporter(
        {"-d", QString::fromStdString(database(engine, odbc)), "-s",
         "INSERT INTO once_w VALUES (1); SELECT * FROM once_big", "-o", target});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.err.contains("No space left on device"), run.err.constData());
    QCOMPARE(value(engine, "SELECT count(*) FROM once_w"), QStringLiteral("0"));
    QVERIFY(!QFile::exists(target));
}

void TestRunOnce::midStreamFailureKeepsNothing_data()
{
    addEngineColumns();
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("statement");
    const QString insert = "INSERT INTO once_w VALUES (2); ";
    const QString sqlite =
        insert + "SELECT json(CASE WHEN n = 5000 THEN 'x{' ELSE '1' END) AS j FROM once_big";
    const QString pg = insert + "SELECT 1 / (n - 5000) AS q FROM once_big";
    const QString maria = insert + "SELECT (SELECT 1 UNION SELECT 2 FROM DUAL WHERE "
                                   "once_big.n = 5000) AS x FROM once_big";
    for (const char *format : {"js", "json", "csv"}) {
        const auto row = [format](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, format)));
        };
        row("SQLite") << "sqlite" << false << format << sqlite;
        row("PostgreSQL") << "pg" << false << format << pg;
        row("MariaDB") << "maria" << false << format << maria;
        row("SQLite ODBC driver") << "sqlite" << true << format << sqlite;
        row("psqlODBC") << "pg" << true << format << pg;
        row("MariaDB Connector/ODBC") << "maria" << true << format << maria;
    }
}

// A row that fails after others were read fails the export and undoes the
// statements before it, whether the format counts first or streams.
void TestRunOnce::midStreamFailureKeepsNothing()
{
    QFETCH(QString, engine);
    QFETCH(bool, odbc);
    QFETCH(QString, format);
    QFETCH(QString, statement);
    QTemporaryDir out;
    const QString target = out.filePath("failed." + format);
    testsupport::writeAll(target, "previous export\n");
    const testsupport::ExporterRun run =
        testsupport::runExporter({"-d", QString::fromStdString(database(engine, odbc)), "-s",
                                  statement, "--format", format, "-o", target});
    QVERIFY2(run.exitCode == 3, run.err.constData());
    QCOMPARE(value(engine, "SELECT count(*) FROM once_w"), QStringLiteral("0"));
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));
}

void TestRunOnce::failingCallKeepsNothing_data()
{
    addEngineColumns();
    QTest::addColumn<QString>("body");    // of the procedure once_call
    QTest::addColumn<QString>("message"); // what the refusal says
    // Regression: a procedure without a result, after an UPDATE, was refused
    // only once both had been committed.
    const QString noResult = "UPDATE once_w SET x = x + 10";
    QTest::newRow("MariaDB, no result") << "maria" << false << noResult << "returns no result";
    QTest::newRow("MariaDB Connector/ODBC, no result")
        << "maria" << true << noResult << "returns no result";
    // Regression: a procedure refused after it had sent its rows was
    // exported as if it had run.
    QTest::newRow("MariaDB, refused after its rows")
        << "maria" << false
        << "BEGIN UPDATE once_w SET x = x + 10; SELECT x FROM once_w;\n"
           " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'late refusal'; END"
        << "late refusal";
}

// A procedure that fails, however late, leaves the tables and the previous
// file as they were.
void TestRunOnce::failingCallKeepsNothing()
{
    QFETCH(QString, engine);
    QFETCH(bool, odbc);
    QFETCH(QString, body);
    QFETCH(QString, message);
    QVERIFY(runSql(engine, "INSERT INTO once_w VALUES (1), (2); "
                           "DROP PROCEDURE IF EXISTS once_call; "
                           "CREATE PROCEDURE once_call() " +
                               body.toStdString()));
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("call.js"));
    testsupport::writeAll(target, "previous export\n");
    const testsupport::ExporterRun run = testsupport::runExporter(
        {"-d", QString::fromStdString(database(engine, odbc)), "-s",
         "UPDATE once_w SET x = x + 100 WHERE x = 1; CALL once_call()", "-o", target});
    QVERIFY2(run.exitCode == 3, run.err.constData());
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    QCOMPARE(value(engine, "SELECT group_concat(x ORDER BY x) FROM once_w"),
             QStringLiteral("1,2"));
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));
}

void TestRunOnce::windowHoldsNoTransaction_data()
{
    addEngineColumns();
    for (const EngineRow &row : kServerEngines)
        addEngineRow(row.name, row.engine, row.odbc);
}

// Regression: the window left its PostgreSQL session "idle in transaction"
// while a result was shown, and another session's ALTER TABLE waited on it.
// Once the grid has read the last row, the run has ended: what the text
// wrote is committed and the table is free.
void TestRunOnce::windowHoldsNoTransaction()
{
    QFETCH(QString, engine);
    QFETCH(bool, odbc);
    QVERIFY(runSql(engine, engine == u"pg"
                               ? "DROP TABLE IF EXISTS once_held; "
                                 "CREATE TABLE once_held AS SELECT * FROM once_big"
                               : "DROP TABLE IF EXISTS once_held; "
                                 "CREATE TABLE once_held ENGINE=InnoDB AS SELECT * FROM once_big"));
    std::string address = database(engine, odbc);
    if (engine == u"pg" && !odbc)
        address += " application_name=zarno_window_idle";
    QTemporaryDir rowFolder;
    Workbench workbench;
    workbench.setRowStoreFolder(rowFolder.path());
    std::optional<RunReport> finished;
    connect(&workbench, &Workbench::runFinished, this,
            [&finished](const RunReport &report) { finished = report; });
    workbench.run(address, "INSERT INTO once_w VALUES (3); SELECT * FROM once_held");
    QTRY_VERIFY_WITH_TIMEOUT(finished.has_value(), 60000);
    const RunReport report = *finished;
    QVERIFY2(report.status == RunReport::Opened, qPrintable(report.message));
    QCOMPARE(report.records, kBigRows);
    report.rows->start({}, {});
    const std::atomic<bool> never{false};
    QVERIFY(report.rows->waitUntilRead(never));
    QCOMPARE(QString::fromStdString(report.rows->error()), QString());
    QCOMPARE(report.rows->store().rowCount(), kBigRows);

    if (engine == u"pg" && !odbc)
        QCOMPARE(value(engine, "SELECT string_agg(state, ',') FROM pg_stat_activity "
                               "WHERE application_name = 'zarno_window_idle'"),
                 QStringLiteral("idle"));
    QVERIFY2(runSql(engine, engine == u"pg"
                                ? "SET lock_timeout = '2s'; ALTER TABLE once_held ADD COLUMN c int"
                                : "SET SESSION lock_wait_timeout = 2; "
                                  "ALTER TABLE once_held ADD COLUMN c INT"),
             "the window's session still holds the table");
    QCOMPARE(value(engine, "SELECT count(*) FROM once_w"), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestRunOnce)
#include "tst_runonce.moc"
