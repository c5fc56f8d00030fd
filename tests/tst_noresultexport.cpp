// zarno-export on a text whose last statement gives no result, on each
// engine: the statement is refused before it runs, with the one message every
// engine shares, and nothing of the text stays. A last statement that does
// give a result, perhaps from what the statements before it made, is still
// exported; the window's reading still runs a statement without a result.
#include "mariatestserver.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QtTest>

namespace {

enum class Engine
{
    Sqlite,
    Postgres,
    Maria,
};

} // namespace

Q_DECLARE_METATYPE(Engine)

class TestNoResultExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusedBeforeItRuns_data();
    void refusedBeforeItRuns();
    void resultAfterEarlierStatements_data();
    void resultAfterEarlierStatements();
    void windowStillRunsIt_data();
    void windowStillRunsIt();

private:
    std::string database(Engine engine) const;
    // The first field of the first record of `statement`'s result, as text.
    QString firstValue(Engine engine, const std::string &statement);
    // How many rows table noresult_rows holds and whether noresult_made exists.
    QString state(Engine engine);

    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    pgtest::Server m_pg;
    mariatest::Server m_maria;
};

void TestNoResultExport::initTestCase()
{
    pgtest::isolateFromUserSettings();
    mariatest::isolateFromUserSettings(m_home.path());
    m_pg = pgtest::fixtureServer();
    QVERIFY2(m_pg.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    m_maria = mariatest::fixtureServer();
    QVERIFY2(m_maria.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");
}

// Each test starts from an empty table noresult_rows and no noresult_made.
void TestNoResultExport::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("shop.db")));
    QVERIFY(testsupport::makeSqliteFile(m_dir.filePath(QStringLiteral("shop.db")),
                                        "CREATE TABLE noresult_rows (x int PRIMARY KEY)"));
    QVERIFY(pgtest::runSql(m_pg,
                           "DROP TABLE IF EXISTS noresult_made; DROP TABLE IF EXISTS noresult_rows;"
                           "CREATE TABLE noresult_rows (x int PRIMARY KEY)"));
    QVERIFY(mariatest::runSql(
        m_maria, "DROP TABLE IF EXISTS noresult_made; DROP TABLE IF EXISTS noresult_rows;"
                 "CREATE TABLE noresult_rows (x int PRIMARY KEY) ENGINE=InnoDB;"
                 "DROP PROCEDURE IF EXISTS noresult_rows_of;"
                 "CREATE PROCEDURE noresult_rows_of() SELECT x FROM noresult_rows"));
}

std::string TestNoResultExport::database(Engine engine) const
{
    switch (engine) {
    case Engine::Sqlite:
        return m_dir.filePath(QStringLiteral("shop.db")).toStdString();
    case Engine::Postgres:
        return pgtest::database(m_pg);
    case Engine::Maria:
        return mariatest::database(m_maria);
    }
    return {};
}

QString TestNoResultExport::firstValue(Engine engine, const std::string &statement)
{
    TestDataset dataset;
    dataset.setDatabase(database(engine));
    dataset.setStatement(statement);
    dataset.open();
    return testsupport::firstFieldValues(dataset).value(0);
}

QString TestNoResultExport::state(Engine engine)
{
    const char *tables = nullptr;
    switch (engine) {
    case Engine::Sqlite:
        tables = "SELECT count(*) FROM sqlite_schema WHERE name = 'noresult_made'";
        break;
    case Engine::Postgres:
        tables = "SELECT count(*) FROM pg_class WHERE relname = 'noresult_made'";
        break;
    case Engine::Maria:
        tables = "SELECT count(*) FROM information_schema.tables "
                 "WHERE table_schema = database() AND table_name = 'noresult_made'";
        break;
    }
    return QStringLiteral("rows: %1, tables made: %2")
        .arg(firstValue(engine, "SELECT count(*) FROM noresult_rows"), firstValue(engine, tables));
}

void TestNoResultExport::refusedBeforeItRuns_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("statement");
    const QList<std::pair<const char *, Engine>> engines{
        {"SQLite", Engine::Sqlite}, {"PostgreSQL", Engine::Postgres}, {"MariaDB", Engine::Maria}};
    for (const auto &[name, engine] : engines) {
        QTest::addRow("%s, CREATE TABLE", name) << engine << "CREATE TABLE noresult_made (a int)";
        QTest::addRow("%s, INSERT before CREATE TABLE", name)
            << engine << "INSERT INTO noresult_rows VALUES (1); CREATE TABLE noresult_made (a int)";
        QTest::addRow("%s, CREATE TABLE AS", name)
            << engine << "CREATE TABLE noresult_made AS SELECT 1 AS a";
        QTest::addRow("%s, INSERT", name) << engine << "INSERT INTO noresult_rows VALUES (2)";
    }
    // The last statement names a table that only the statement before makes:
    // it is told about after that one ran.
    QTest::newRow("PostgreSQL, INSERT into a table made before")
        << Engine::Postgres
        << "CREATE TABLE noresult_made (a int); INSERT INTO noresult_rows VALUES (1); INSERT INTO "
           "noresult_made VALUES (1)";
    QTest::newRow("SQLite, INSERT into a table made before")
        << Engine::Sqlite
        << "CREATE TABLE noresult_made (a int); INSERT INTO noresult_rows VALUES (1); INSERT INTO "
           "noresult_made VALUES (1)";
}

// Regression: the last statement ran (the table was made, the row written)
// and only then was its missing result refused.
void TestNoResultExport::refusedBeforeItRuns()
{
    QFETCH(Engine, engine);
    QFETCH(QString, statement);
    const QString target = m_dir.filePath(QStringLiteral("out.js"));
    testsupport::writeAll(target, "previous export\n");
    const testsupport::ExporterRun run = testsupport::runExporter(
        {"-d", QString::fromStdString(database(engine)), "-s", statement, "-o", target});
    QCOMPARE(run.err, QByteArray("zarno-export: the statement returns no result to export\n"));
    QCOMPARE(run.exitCode, 3); // the statement failed
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));
    QCOMPARE(state(engine), QStringLiteral("rows: 0, tables made: 0"));
}

void TestNoResultExport::resultAfterEarlierStatements_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("kept");
    QTest::newRow("PostgreSQL, query on a table made before")
        << Engine::Postgres
        << "CREATE TABLE noresult_made (a int); INSERT INTO noresult_made VALUES (7); SELECT a "
           "FROM noresult_made"
        << "rows: 0, tables made: 1";
    QTest::newRow("PostgreSQL, INSERT RETURNING")
        << Engine::Postgres << "INSERT INTO noresult_rows VALUES (7) RETURNING x"
        << "rows: 1, tables made: 0";
    QTest::newRow("SQLite, INSERT RETURNING")
        << Engine::Sqlite << "INSERT INTO noresult_rows VALUES (7) RETURNING x"
        << "rows: 1, tables made: 0";
    // The server prepares both as giving no fields; they give rows all the same.
    QTest::newRow("MariaDB, INSERT RETURNING")
        << Engine::Maria << "INSERT INTO noresult_rows VALUES (7) RETURNING x"
        << "rows: 1, tables made: 0";
    QTest::newRow("MariaDB, CALL of a procedure that returns rows")
        << Engine::Maria << "INSERT INTO noresult_rows VALUES (7); CALL noresult_rows_of()"
        << "rows: 1, tables made: 0";
}

// The statement is told about only where it is sure to give no result.
void TestNoResultExport::resultAfterEarlierStatements()
{
    QFETCH(Engine, engine);
    QFETCH(QString, statement);
    QFETCH(QString, kept);
    const QString target = m_dir.filePath(QStringLiteral("out.js"));
    const testsupport::ExporterRun run = testsupport::runExporter(
        {"-d", QString::fromStdString(database(engine)), "-s", statement, "-o", target});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QByteArray file = testsupport::readAll(target);
    QVERIFY2(file.contains("Records: 1 */\r\n") && file.contains("record0[0] = \"7\"; \r\n"),
             file.constData());
    QCOMPARE(state(engine), kept);
}

void TestNoResultExport::windowStillRunsIt_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("SQLite") << Engine::Sqlite;
    QTest::newRow("PostgreSQL") << Engine::Postgres;
    QTest::newRow("MariaDB") << Engine::Maria;
}

// The window's reading still runs a statement without a result.
void TestNoResultExport::windowStillRunsIt()
{
    QFETCH(Engine, engine);
    TestDataset dataset;
    dataset.setDatabase(database(engine));
    dataset.setStatement(
        "CREATE TABLE noresult_made (a int); INSERT INTO noresult_rows VALUES (1), (2)");
    dataset.open();
    // As the grid's loader does once the (empty) result is read.
    dataset.commit();
    QCOMPARE(dataset.fieldCount(), 0);
    dataset.close();
    QCOMPARE(state(engine), QStringLiteral("rows: 2, tables made: 1"));
}

QTEST_GUILESS_MAIN(TestNoResultExport)
#include "tst_noresultexport.moc"
