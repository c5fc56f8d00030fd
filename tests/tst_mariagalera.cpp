// Exports from a three-node MariaDB Galera cluster (tests/mariagalera.sh):
// every node gives the same file, through both protocols; a node that stops
// while zarno-export waits on it fails the export with the server's words
// and leaves the previous file as it was, and the same export then succeeds
// against another node.
#include "mariatestserver.h"
#include "testsupport.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kRows = 20000;

const char *const kTable =
    "DROP TABLE IF EXISTS orders;\n"
    "CREATE TABLE orders (id int PRIMARY KEY, label varchar(100), weight double, sent date,\n"
    "                     stamp datetime, tag varbinary(10), price decimal(10,2));\n"
    "INSERT INTO orders SELECT seq, IF(seq % 10 = 0, NULL, CONCAT('box \"', seq, '\"')), seq / 3,\n"
    "    DATE '2024-01-31' + INTERVAL seq % 400 DAY,\n"
    "    TIMESTAMP '2024-03-05 13:04:05' + INTERVAL seq MINUTE, x'00ff', seq * 1.25\n"
    "FROM seq_1_to_20000";

const char *const kStatement = "SELECT * FROM orders ORDER BY id";

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestMariaGalera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameFileFromEachNode_data();
    void sameFileFromEachNode();
    // Stops a node: last.
    void nodeStoppedMidExport();

private:
    mariatest::Server node(const QString &port) const
    {
        mariatest::Server server = m_server;
        server.port = port;
        return server;
    }
    QString count(const QString &port);

    mariatest::Server m_server;
    QTemporaryDir m_home; // an empty HOME: no option file of the tester
    QTemporaryDir m_dir;
    QByteArray m_firstNodeFile;
};

QString TestMariaGalera::count(const QString &port)
{
    try {
        TestDataset dataset;
        dataset.setDatabase(mariatest::database(node(port)));
        dataset.setStatement("SELECT CAST(count(*) AS CHAR) FROM orders");
        dataset.open();
        return QString::fromUtf8(dataset.cell(0).bytes.data(), qsizetype(dataset.cell(0).bytes.size()));
    } catch (const QueryError &error) {
        return QString::fromUtf8(error.what());
    }
}

void TestMariaGalera::initTestCase()
{
    mariatest::isolateFromUserSettings(m_home.path());
    m_server = mariatest::fixtureServer();
    QVERIFY2(m_server.isValid() && !m_server.node2Port.isEmpty() &&
                 !m_server.node3Port.isEmpty(),
             "no conninfo from tests/mariagalera.sh: is the mariagalera fixture running?");
    // Written on the first node; the others have applied it once they count it.
    QVERIFY(mariatest::runSql(m_server, kTable));
    for (const QString &port : {m_server.node2Port, m_server.node3Port})
        QTRY_COMPARE_WITH_TIMEOUT(count(port), QString::number(kRows), 30000);

    TestDataset dataset;
    dataset.setDatabase(mariatest::database(m_server));
    dataset.setStatement(kStatement);
    dataset.open();
    m_firstNodeFile = testsupport::exportToFile(dataset, m_dir.filePath(QStringLiteral("1.js")));
    QVERIFY2(m_firstNodeFile.contains("Records: 20000 */\r\n"),
             m_firstNodeFile.left(300).constData());
}

void TestMariaGalera::sameFileFromEachNode_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<ResultReading>("reading");
    for (int node : {1, 2, 3}) {
        QTest::addRow("node %d, window", node) << node << ResultReading::Browse;
        QTest::addRow("node %d, batch", node) << node << ResultReading::OnePass;
    }
}

void TestMariaGalera::sameFileFromEachNode()
{
    QFETCH(int, node);
    QFETCH(ResultReading, reading);
    const QString port =
        node == 1 ? m_server.port : node == 2 ? m_server.node2Port : m_server.node3Port;
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(this->node(port)));
    dataset.setReading(reading);
    dataset.setStatement(kStatement);
    dataset.open();
    const QByteArray file = testsupport::exportToFile(
        dataset, m_dir.filePath(QStringLiteral("%1-%2.js").arg(node).arg(int(reading))));
    QVERIFY2(file == m_firstNodeFile,
             qPrintable(QStringLiteral("%1 bytes against the first node's %2")
                            .arg(file.size())
                            .arg(m_firstNodeFile.size())));
}

// The statement dwells on the third node only (SLEEP of a second per row past
// the first thousand, where @@port is that node's), so that it is stopped while
// zarno-export waits on it; elsewhere it gives the first thousand rows at once.
void TestMariaGalera::nodeStoppedMidExport()
{
    const QString statement =
        QStringLiteral("SELECT id, label, price FROM orders WHERE id < 1000 OR SLEEP(@@port = %1) "
                       "ORDER BY id")
            .arg(m_server.node3Port);
    const QString target = m_dir.filePath(QStringLiteral("stopped.js"));
    testsupport::writeAll(target, "previous export\n");

    QProcess exporter;
    exporter.start(testsupport::exporterPath(),
                   {"-d", QString::fromStdString(mariatest::database(node(m_server.node3Port))),
                    "-s", statement, "-o", target});
    QVERIFY(exporter.waitForStarted());
    // Waiting on the node: the statement shows in its process list.
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            try {
                TestDataset list;
                list.setDatabase(mariatest::database(node(m_server.node3Port)));
                list.setStatement("SELECT CAST(count(*) AS CHAR) FROM information_schema.processlist "
                                  "WHERE info LIKE '%OR SLEEP(@@port%' AND info NOT LIKE "
                                  "'%processlist%'");
                list.open();
                return list.cell(0).bytes != "0";
            } catch (const QueryError &) {
                return false;
            }
        }(),
        "the export never reached the node", 30000);
    QFile pidFile(m_server.nodePidFiles[2]);
    QVERIFY2(pidFile.open(QIODevice::ReadOnly), qPrintable(m_server.nodePidFiles[2]));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);

    QVERIFY2(exporter.waitForFinished(60000), "the export did not end when its node stopped");
    QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(exporter.exitCode(), 3); // the statement failed
    const QString said = QString::fromUtf8(exporter.readAllStandardError());
    QVERIFY2(said.startsWith("zarno-export: the database server at mariadb://" + m_server.user +
                             "@127.0.0.1:" + m_server.node3Port + "/" + m_server.dbname +
                             " closed the connection (") &&
                 said.count('\n') == 1 && !said.contains(m_server.password),
             qPrintable(said));
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));

    // The same export against another node.
    const testsupport::ExporterRun run = testsupport::runExporter(
        {"-d", QString::fromStdString(mariatest::database(node(m_server.node2Port))), "-s",
         statement, "-o", target});
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), run.err.constData());
    const QByteArray file = testsupport::readAll(target);
    QVERIFY2(file.contains("Records: 999 */\r\n") &&
                 file.contains("record0[998] = \"999\"; record1[998] = \"box \\\"999\\\"\"; "
                               "record2[998] = \"1248.75\"; \r\n"),
             file.right(200).constData());
}

QTEST_GUILESS_MAIN(TestMariaGalera)
#include "tst_mariagalera.moc"
