// Exports from a primary, its hot-standby replica and a PgBouncer in
// transaction pooling mode (tests/pgcluster.sh): the same statement gives the
// same file through each, and a write sent to the replica fails with the
// server's own words.
//
// The role's defaults are set to text forms that the engine does not parse
// (SQL dates, escaped bytea, fewer float digits), so a file comes out right
// only when the engine's own settings reach the transaction that reads the
// rows, which behind a transaction pooler is the only place they can live.
#include "pgtestserver.h"
#include "testsupport.h"

#include "query/querydataset.h"
#include "query/queryerror.h"

#include <QtTest>

namespace {

const char *const kShipments =
    "ALTER ROLE zarno_test SET DateStyle TO 'SQL, DMY';\n"
    "ALTER ROLE zarno_test SET bytea_output TO 'escape';\n"
    "ALTER ROLE zarno_test SET extra_float_digits TO -3;\n"
    "DROP TABLE IF EXISTS shipments;\n"
    "CREATE TABLE shipments (id int PRIMARY KEY, label text, weight float8, sent date,\n"
    "                        stamp timestamp, tag bytea, price numeric(10,2));\n"
    "INSERT INTO shipments SELECT g, 'box \"' || g || '\"', g / 3.0, date '2024-01-31' + g % 400,\n"
    "    timestamp '2024-03-05 13:04:05' + g * interval '1 minute', '\\x00ff'::bytea, g * 1.25\n"
    "FROM generate_series(1, 25000) g";

const char *const kStatement = "SET TimeZone TO 'UTC'; SELECT * FROM shipments ORDER BY id";

// The first record line as the primary gives it, cell by cell.
const char *const kFirstRecord =
    "record0[0] = \"1\"; record1[0] = \"box \\\"1\\\"\"; record2[0] = \"0.333333333333333\"; "
    "record3[0] = \"2/1/24\"; record4[0] = \"3/5/24 1:05:05 PM\"; record5[0] = \"\\x00\\xFF\"; "
    "record6[0] = \"1.25\"; \r\n";

std::string firstValue(const std::string &database, const std::string &statement)
{
    QueryDataset dataset;
    dataset.setDatabase(database);
    dataset.setStatement(statement);
    dataset.open();
    return std::string(dataset.cell(0).bytes);
}

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestPgCluster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameFileThroughEachServer_data();
    void sameFileThroughEachServer();
    void writeOnReplica_data();
    void writeOnReplica();

private:
    pgtest::Server m_server;
    QTemporaryDir m_dir;
    QByteArray m_primaryFile;
};

void TestPgCluster::initTestCase()
{
    pgtest::isolateFromUserSettings();
    m_server = pgtest::fixtureServer();
    QVERIFY2(m_server.isValid() && !m_server.replicaPort.isEmpty() &&
                 !m_server.poolerPort.isEmpty(),
             "no conninfo from tests/pgcluster.sh: is the pgcluster fixture running?");
    QVERIFY(pgtest::runSql(m_server, kShipments));

    // The replica serves the table once it has replayed the primary's log up
    // to the point where the table was written.
    std::string primary = pgtest::database(m_server);
    std::string lsn = firstValue(primary, "SELECT pg_current_wal_lsn()::text");
    std::string replica = pgtest::database(m_server, m_server.replicaPort);
    QTRY_VERIFY2_WITH_TIMEOUT(
        firstValue(replica, "SELECT (pg_last_wal_replay_lsn() >= '" + lsn + "')::text") == "true",
        "the replica did not catch up with the primary", 60000);

    QueryDataset dataset;
    dataset.setDatabase(primary);
    dataset.setStatement(kStatement);
    dataset.open();
    m_primaryFile =
        testsupport::exportToFile(dataset, m_dir.filePath(QStringLiteral("primary.js")));
    QVERIFY2(m_primaryFile.contains("Records: 25000 */\r\n"), m_primaryFile.left(300).constData());
    QVERIFY2(m_primaryFile.contains(kFirstRecord), "the primary's first record differs");
}

void TestPgCluster::sameFileThroughEachServer_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<ResultReading>("reading");
    pgtest::Server server = pgtest::fixtureServer();
    QTest::newRow("hot-standby replica") << server.replicaPort << ResultReading::Browse;
    QTest::newRow("PgBouncer in transaction pooling mode")
        << server.poolerPort << ResultReading::Browse;
    // The batch exporter's reading streams the rows with COPY instead.
    QTest::newRow("replica, one pass") << server.replicaPort << ResultReading::OnePass;
    QTest::newRow("PgBouncer, one pass") << server.poolerPort << ResultReading::OnePass;
}

// More rows than one batch, so the cursor is read by several commands that
// must all find it in the same transaction.
void TestPgCluster::sameFileThroughEachServer()
{
    QFETCH(QString, port);
    QFETCH(ResultReading, reading);
    QueryDataset dataset;
    dataset.setDatabase(pgtest::database(m_server, port));
    dataset.setReading(reading);
    dataset.setStatement(kStatement);
    dataset.open();
    if (reading == ResultReading::OnePass)
        QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor()); // it streams
    QByteArray file = testsupport::exportToFile(
        dataset, m_dir.filePath(QStringLiteral("%1-%2.js").arg(port).arg(int(reading))));
    QVERIFY2(file == m_primaryFile,
             qPrintable(QStringLiteral("%1 bytes differ from the primary's %2; starts: %3")
                            .arg(file.size())
                            .arg(m_primaryFile.size())
                            .arg(QString::fromUtf8(file.left(400)))));
}

void TestPgCluster::writeOnReplica_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::newRow("insert") << "INSERT INTO shipments (id) VALUES (0)"
                            << "cannot execute INSERT in a read-only transaction";
    QTest::newRow("temporary table before the query")
        << "CREATE TEMP TABLE scratch (x int); SELECT * FROM scratch"
        << "cannot execute CREATE TABLE in a read-only transaction (statement 1: CREATE TEMP "
           "TABLE scratch (x int))";
}

void TestPgCluster::writeOnReplica()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QueryDataset dataset;
    dataset.setDatabase(pgtest::database(m_server, m_server.replicaPort));
    dataset.setStatement(statement.toStdString());
    try {
        dataset.open();
        QFAIL("the replica took a write");
    } catch (const QueryError &error) {
        QVERIFY2(QString::fromUtf8(error.what()) == message, error.what());
    }
}

QTEST_GUILESS_MAIN(TestPgCluster)
#include "tst_pgcluster.moc"
