// Exports through a MariaDB front server whose Spider tables are partitioned
// over two back-end servers (tests/mariaspider.sh), against the same rows
// kept in one place (in partitions of its own): the whole table, a join
// across the back ends and an aggregate give the same file byte for byte,
// read as the window reads and as the batch exporter does, and from
// zarno-export itself.
#include "mariatestserver.h"
#include "testsupport.h"

#include "testdataset.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The same count sets the INSERT range in fill() (seq_1_to_25000) and the total that initTestCase
// expects the two back ends to hold together.
constexpr int kRows = 25000;

// One column list serves the Spider tables on the front server, the back ends' orders_part tables
// and the plain database's tables, so all three hold the same columns in the same order.
const char *const kColumns =
    "(id int PRIMARY KEY, customer int, label varchar(100), weight double, sent date, "
    "stamp datetime, tag varbinary(10), price decimal(10,2))";
const char *const kCustomerColumns = "(id int PRIMARY KEY, name varchar(50))";

// Fills both tables from MariaDB's sequence tables. customer is seq % 97, so it lies in 0..96, and
// seq_0_to_96 gives exactly those 97 customers; every tenth label is NULL. For example, seq 20
// gives customer 20, a NULL label and a price of 25.00.
std::string fill()
{
    return "INSERT INTO orders SELECT seq, seq % 97, IF(seq % 10 = 0, NULL, CONCAT('box \"', "
           "seq, '\"')), seq / 3, DATE '2024-01-31' + INTERVAL seq % 400 DAY, "
           "TIMESTAMP '2024-03-05 13:04:05' + INTERVAL seq MINUTE, x'00ff', seq * 1.25 "
           "FROM seq_1_to_" +
           std::to_string(kRows) +
           ";\nINSERT INTO customers SELECT seq, CONCAT('customer ', seq) FROM seq_0_to_96";
}

// The same two tables, hash-partitioned by id: over the back ends as Spider
// tables, or into tables of the plain database's own.
std::string tables(bool spider)
{
    std::string script = "DROP TABLE IF EXISTS orders, customers";
    // Each table appends its CREATE after ";\n". The DROP at the front lets the script run again
    // on a server that already has the tables.
    for (const auto &[table, columns] :
         {std::pair{"orders", kColumns}, std::pair{"customers", kCustomerColumns}}) {
        script += ";\nCREATE TABLE " + std::string(table) + " " + columns;
        // In the Spider branch the table comment points each table at <table>_part, and each
        // partition's comment names a server, back1 or back2. In the plain branch the rows go into
        // two hash partitions of its own.
        if (spider)
            script += " ENGINE=SPIDER COMMENT='wrapper \"mysql\", table \"" + std::string(table) +
                      "_part\"' PARTITION BY HASH (id) (PARTITION p0 COMMENT = 'srv \"back1\"', "
                      "PARTITION p1 COMMENT = 'srv \"back2\"')";
        else
            script += " PARTITION BY HASH (id) PARTITIONS 2";
    }
    // The rows are inserted through whichever server runs the script. For the Spider tables, the
    // partition clauses decide which back end receives each row.
    return script + ";\n" + fill();
}

// Unpartitioned tables for each back end. initTestCase creates them on both back ends before the
// front server's Spider tables that name them.
std::string backEndTables()
{
    return std::string("DROP TABLE IF EXISTS orders_part, customers_part;\n"
                       "CREATE TABLE orders_part ") +
           kColumns + ";\nCREATE TABLE customers_part " + kCustomerColumns;
}

// Each pair is a row name and a statement. Both data functions loop over this array, so a new
// entry adds a window row, a batch row and an exporter row. The "as stored" statement has no ORDER
// BY.
const std::pair<const char *, const char *> kStatements[] = {
    {"whole table", "SELECT * FROM orders ORDER BY id"},
    {"whole table, as stored", "SELECT * FROM orders"},
    {"join across back ends",
     "SELECT o.id, c.name, o.label, o.price FROM orders o JOIN customers c ON c.id = o.customer "
     "WHERE o.id % 3 <> 0 ORDER BY o.id"},
    {"aggregate", "SELECT customer, count(*), sum(price), min(sent), max(stamp), max(weight) "
                  "FROM orders GROUP BY customer ORDER BY customer"},
};

} // namespace

// Registered so that ResultReading can be a QTest data column and go through QFETCH.
Q_DECLARE_METATYPE(ResultReading)

class TestMariaSpider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameFileAsPlainServer_data();
    void sameFileAsPlainServer();
    void exporterSameFile_data();
    void exporterSameFile();

private:
    // A copy of the fixture's connection with only the port changed, used to reach one back end
    // directly.
    mariatest::Server onPort(const QString &port) const
    {
        mariatest::Server server = m_server;
        server.port = port;
        return server;
    }
    // The same server, with its database switched to zarno_plain, which holds the non-Spider copy
    // of the rows.
    mariatest::Server plainServer() const
    {
        mariatest::Server server = m_server;
        server.dbname = QStringLiteral("zarno_plain");
        return server;
    }
    std::string countOn(const mariatest::Server &server, const std::string &table);

    mariatest::Server m_server;
    QTemporaryDir m_home; // an empty HOME: no option file of the tester
    QTemporaryDir m_dir;
};

// The count is cast to CHAR so that cell(0).bytes is decimal text, which initTestCase parses with
// std::stoi. A QueryError is not caught here.
std::string TestMariaSpider::countOn(const mariatest::Server &server, const std::string &table)
{
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(server));
    dataset.setStatement("SELECT CAST(count(*) AS CHAR) FROM " + table);
    dataset.open();
    return std::string(dataset.cell(0).bytes);
}

void TestMariaSpider::initTestCase()
{
    mariatest::isolateFromUserSettings(m_home.path());
    m_server = mariatest::fixtureServer();
    QVERIFY2(m_server.isValid() && !m_server.back1Port.isEmpty() &&
                 !m_server.back2Port.isEmpty(),
             "no conninfo from tests/mariaspider.sh: is the mariaspider fixture running?");
    // The back-end tables come first, because the Spider tables created next refer to them.
    for (const QString &port : {m_server.back1Port, m_server.back2Port})
        QVERIFY(mariatest::runSql(onPort(port), backEndTables()));
    QVERIFY(mariatest::runSql(m_server, tables(true)));
    QVERIFY(mariatest::runSql(plainServer(), tables(false)));

    // The rows live on the back ends, split between them.
    const int first = std::stoi(countOn(onPort(m_server.back1Port), "orders_part"));
    const int second = std::stoi(countOn(onPort(m_server.back2Port), "orders_part"));
    // Each back end must hold more than kRows / 3 (8333 by integer division), and the two counts
    // must sum to 25000. For example, 12480 + 12520 passes, while 25000 + 0 fails because the rows
    // are not split.
    QVERIFY2(first > kRows / 3 && second > kRows / 3 && first + second == kRows,
             qPrintable(QStringLiteral("%1 + %2 rows on the back ends").arg(first).arg(second)));
}

void TestMariaSpider::sameFileAsPlainServer_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<ResultReading>("reading");
    // Two rows per statement: one read as the window reads (Browse) and one as the batch export
    // reads (OnePass).
    for (const auto &[name, statement] : kStatements) {
        QTest::addRow("%s, window", name) << statement << ResultReading::Browse;
        QTest::addRow("%s, batch", name) << statement << ResultReading::OnePass;
    }
}

void TestMariaSpider::sameFileAsPlainServer()
{
    QFETCH(QString, statement);
    QFETCH(ResultReading, reading);
    // The database list gives the Spider front server first and the plain database second; the
    // result is then indexed as files[0] and files[1].
    const auto files = testsupport::exportFromBoth(
        {mariatest::database(m_server), mariatest::database(plainServer())}, statement, reading,
        m_dir.path(), QStringLiteral("dataset"));
    // An empty string means the two files agree; otherwise it carries the text shown when the test
    // fails.
    const QString difference =
        testsupport::clusterFileDifference(files[0], files[1], QStringLiteral("Spider"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestMariaSpider::exporterSameFile_data()
{
    QTest::addColumn<QString>("statement");
    for (const auto &[name, statement] : kStatements)
        QTest::newRow(name) << statement;
}

void TestMariaSpider::exporterSameFile()
{
    QFETCH(QString, statement);
    QString failure;
    const auto files = testsupport::exporterFromBoth(
        {mariatest::database(m_server), mariatest::database(plainServer())}, statement,
        m_dir.path(), QStringLiteral("cli"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Requiring a Records line keeps two empty or truncated files from passing the equality check
    // that follows.
    QVERIFY2(files[0].contains(QByteArray("Records: ")), files[0].left(300).constData());
    QVERIFY2(files[0] == files[1], files[0].left(300).constData());
}

QTEST_GUILESS_MAIN(TestMariaSpider)
#include "tst_mariaspider.moc"
