// Exports from a primary, its hot-standby replica and a PgBouncer in
// transaction pooling mode (tests/pgcluster.sh): the same statement gives the
// same file through each, and a write sent to the replica fails with the
// server's own words. A failover list (libpq's several hosts with
// target_session_attrs) passes over a server that is down and reaches the
// one it asks for, in the window's reading and in zarno-export.
//
// The role's defaults are set to text forms that the engine does not parse
// (SQL dates, escaped bytea, fewer float digits), so a file comes out right
// only when the engine's own settings reach the transaction that reads the
// rows, which behind a transaction pooler is the only place they can live.
#include "pgtestserver.h"
#include "testsupport.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port bound and never listened on: every connection to it is
// refused at once, as to a server that is down, and no other program can
// take the port while the object lives.
class DeadPort
{
public:
    DeadPort()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = QString::number(ntohs(address.sin_port));
    }
    ~DeadPort() { close(m_fd); }
    DeadPort(const DeadPort &) = delete;
    DeadPort &operator=(const DeadPort &) = delete;
    const QString &port() const { return m_port; }

private:
    int m_fd = -1;
    QString m_port;
};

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
    TestDataset dataset;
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
    void failoverList_data();
    void failoverList();
    void failoverListInExporter();
    void failoverListAllDown();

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

    TestDataset dataset;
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
    TestDataset dataset;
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
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server, m_server.replicaPort));
    dataset.setStatement(statement.toStdString());
    try {
        dataset.open();
        QFAIL("the replica took a write");
    } catch (const QueryError &error) {
        QVERIFY2(QString::fromUtf8(error.what()) == message, error.what());
    }
}

// `ports` names the cluster's servers: "dead", "primary" or "replica".
void TestPgCluster::failoverList_data()
{
    QTest::addColumn<bool>("uri");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("sessionAttrs");
    QTest::addColumn<QString>("reached");
    const QStringList deadFirst{"dead", "primary", "replica"};
    QTest::newRow("URI, first down, any") << true << deadFirst << "any" << "primary";
    QTest::newRow("URI, first down, read-only") << true << deadFirst << "read-only" << "replica";
    QTest::newRow("URI, primary listed after the replica")
        << true << QStringList{"dead", "replica", "primary"} << "primary" << "primary";
    QTest::newRow("keywords, first down, any") << false << deadFirst << "any" << "primary";
    QTest::newRow("keywords, first down, standby") << false << deadFirst << "standby" << "replica";
}

void TestPgCluster::failoverList()
{
    QFETCH(bool, uri);
    QFETCH(QStringList, ports);
    QFETCH(QString, sessionAttrs);
    QFETCH(QString, reached);
    DeadPort dead;
    QVERIFY(!dead.port().isEmpty());
    QStringList numbers;
    for (const QString &name : ports)
        numbers << (name == u"dead" ? dead.port()
                    : name == u"primary" ? m_server.port
                                         : m_server.replicaPort);
    QString database;
    if (uri) {
        QStringList hosts;
        for (const QString &number : numbers)
            hosts << QStringLiteral("127.0.0.1:") + number;
        database = QStringLiteral("postgresql://%1:%2@%3/%4?target_session_attrs=%5")
                       .arg(m_server.user, m_server.password, hosts.join(u','), m_server.dbname,
                            sessionAttrs);
    } else {
        database =
            QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 target_session_attrs=%6")
                .arg(QStringList(numbers.size(), QStringLiteral("127.0.0.1")).join(u','),
                     numbers.join(u','), m_server.dbname, m_server.user, m_server.password,
                     sessionAttrs);
    }
    const QString port = reached == u"primary" ? m_server.port : m_server.replicaPort;
    QCOMPARE(QString::fromStdString(
                 firstValue(database.toStdString(), "SELECT inet_server_port()::text")),
             port);
    // The window's reading, and more rows than one batch.
    TestDataset dataset;
    dataset.setDatabase(database.toStdString());
    dataset.setStatement(kStatement);
    dataset.open();
    QByteArray file = testsupport::exportToFile(dataset, m_dir.filePath(QStringLiteral("list.js")));
    QVERIFY2(file == m_primaryFile, file.left(300).constData());
}

// zarno-export reads the address as the window does: the same file as from
// the primary named alone, and no password in anything it says.
void TestPgCluster::failoverListInExporter()
{
    DeadPort dead;
    QVERIFY(!dead.port().isEmpty());
    const QString list =
        QStringLiteral("postgresql://%1:%2@127.0.0.1:%3,127.0.0.1:%4,127.0.0.1:%5/%6"
                       "?target_session_attrs=read-only")
            .arg(m_server.user, m_server.password, dead.port(), m_server.port,
                 m_server.replicaPort, m_server.dbname);
    const QString alone = QString::fromStdString(pgtest::database(m_server));
    const QString fromList = m_dir.filePath(QStringLiteral("list-cli.js"));
    const QString fromPrimary = m_dir.filePath(QStringLiteral("primary-cli.js"));
    for (const auto &[database, target] : {std::pair{list, fromList}, {alone, fromPrimary}}) {
        const testsupport::ExporterRun run = testsupport::runExporter(
            {"-d", database, "-s", QString::fromUtf8(kStatement), "-o", target});
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
    }
    const QByteArray file = testsupport::readAll(fromList);
    QVERIFY2(file.contains("Records: 25000 */\r\n"), file.left(300).constData());
    QVERIFY2(file == testsupport::readAll(fromPrimary), "the failover list gave another file");
}

// Every server of the list down: the window's message names each attempt,
// zarno-export's line the first; neither holds the password.
void TestPgCluster::failoverListAllDown()
{
    DeadPort first, second;
    const QString list =
        QStringLiteral("postgresql://%1:%2@127.0.0.1:%3,127.0.0.1:%4/%5?target_session_attrs=any")
            .arg(m_server.user, m_server.password, first.port(), second.port(), m_server.dbname);
    TestDataset dataset;
    dataset.setDatabase(list.toStdString());
    dataset.setStatement("SELECT 1");
    try {
        dataset.open();
        QFAIL("a list of servers that are all down was opened");
    } catch (const QueryError &error) {
        const QString said = QString::fromUtf8(error.what());
        QVERIFY2(said.contains("port " + first.port() + " failed") &&
                     said.contains("port " + second.port() + " failed"),
                 qPrintable(said));
        QVERIFY2(!said.contains(m_server.password), qPrintable(said));
    }
    const testsupport::ExporterRun run =
        testsupport::runExporter({"-d", list, "-s", "SELECT 1", "-o", "-"});
    QCOMPARE(run.exitCode, 2); // cannot connect
    const QString said = QString::fromUtf8(run.err);
    QVERIFY2(said.startsWith("zarno-export: connection to server at \"127.0.0.1\", port " +
                             first.port() + " failed") &&
                 said.count('\n') == 1,
             qPrintable(said));
    QVERIFY2(!said.contains(m_server.password), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestPgCluster)
#include "tst_pgcluster.moc"
