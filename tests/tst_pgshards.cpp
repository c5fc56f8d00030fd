// Exports through a coordinator whose table is hash-partitioned over two
// shard servers with postgres_fdw (tests/pgshards.sh), against the same
// rows kept in one place on a plain server (in partitions of its own): the whole table, a join across
// the shards and an aggregate give the same file byte for byte, in the
// window's reading, in zarno-export's and in the window itself, whose grid
// reaches the last row.
#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/resultmodel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/workbench.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include "query/cursor.h"
#include "query/postgres/pgplainscan.h"
#include "testdataset.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>

namespace {

constexpr int kRows = 25000;

// The tables, the same on the plain server and (as shards) behind the
// coordinator. Every column type the engine reads in its own way, NULLs too.
const char *const kColumns =
    "(id int, customer int, label text, weight float8, sent date, stamp timestamp, tag bytea, "
    "price numeric(10,2))";
const char *const kCustomerColumns = "(id int, name text)";

std::string fill()
{
    return "INSERT INTO orders SELECT g, g % 97, CASE WHEN g % 10 = 0 THEN NULL ELSE 'box \"' || "
           "g || '\"' END, g / 3.0, date '2024-01-31' + g % 400, timestamp '2024-03-05 "
           "13:04:05' + g * interval '1 minute', '\\x00ff'::bytea, g * 1.25 "
           "FROM generate_series(1, " +
           std::to_string(kRows) +
           ") g;\n"
           "INSERT INTO customers SELECT g, 'customer ' || g FROM generate_series(0, 96) g";
}

std::string shardTables()
{
    return std::string("DROP TABLE IF EXISTS orders_part, customers_part;\n"
                       "CREATE TABLE orders_part ") +
           kColumns + ";\nCREATE TABLE customers_part " + kCustomerColumns;
}

std::string coordinatorTables()
{
    std::string script = std::string("DROP TABLE IF EXISTS orders, customers;\n"
                                     "CREATE TABLE orders ") +
                         kColumns + " PARTITION BY HASH (id);\nCREATE TABLE customers " +
                         kCustomerColumns + " PARTITION BY HASH (id);\n";
    for (const char *table : {"orders", "customers"}) {
        for (int shard = 0; shard < 2; ++shard)
            script += "CREATE FOREIGN TABLE " + std::string(table) + "_" +
                      std::to_string(shard) + " PARTITION OF " + table +
                      " FOR VALUES WITH (MODULUS 2, REMAINDER " + std::to_string(shard) +
                      ") SERVER shard" + std::to_string(shard + 1) + " OPTIONS (table_name '" +
                      table + "_part');\n";
    }
    return script + fill();
}

// The same rows on one server, partitioned the same way into tables of its
// own, so that even the whole table read as stored comes in the same order.
std::string plainTables()
{
    std::string script = std::string("DROP TABLE IF EXISTS orders, customers;\n"
                                     "CREATE TABLE orders ") +
                         kColumns + " PARTITION BY HASH (id);\nCREATE TABLE customers " +
                         kCustomerColumns + " PARTITION BY HASH (id);\n";
    for (const char *table : {"orders", "customers"}) {
        for (int part = 0; part < 2; ++part)
            script += "CREATE TABLE " + std::string(table) + "_" + std::to_string(part) +
                      " PARTITION OF " + table + " FOR VALUES WITH (MODULUS 2, REMAINDER " +
                      std::to_string(part) + ");\n";
    }
    return script + fill();
}

std::string countOn(const std::string &database, const std::string &table)
{
    TestDataset dataset;
    dataset.setDatabase(database);
    dataset.setStatement("SELECT count(*)::text FROM " + table);
    dataset.open();
    return std::string(dataset.cell(0).bytes);
}

class NoDialogs : public Dialogs
{
public:
    std::deque<QString> saveAnswers;
    QStringList errors;

    bool openFile(QWidget *, FileDialogState &) override { return false; }
    bool saveFile(QWidget *, FileDialogState &state) override
    {
        if (saveAnswers.empty())
            return false;
        state.fileName = saveAnswers.front();
        saveAnswers.pop_front();
        return true;
    }
    void showError(QWidget *, const QString &message) override { errors << message; }
    void showInformation(QWidget *, const QString &) override {}
    bool askYesNo(QWidget *, const QString &) override { return false; }
};

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestPgShards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameFileAsPlainServer_data();
    void sameFileAsPlainServer();
    void exporterSameFile_data();
    void exporterSameFile();
    void windowReachesLastRow();
    void plainScans_data();
    void plainScans();
    void rowsFromOneSnapshot();

private:
    std::string coordinator() const { return pgtest::database(m_server); }
    std::string plain() const { return coordinator() + " dbname=zarno_plain"; }
    std::string shard(const QString &port) const { return pgtest::database(m_server, port); }
    pgtest::Server shardServer(const QString &port) const
    {
        pgtest::Server server = m_server;
        server.port = port;
        return server;
    }

    pgtest::Server m_server;
    QTemporaryDir m_dir;
};

void TestPgShards::initTestCase()
{
    pgtest::isolateFromUserSettings();
    m_server = pgtest::fixtureServer();
    QVERIFY2(m_server.isValid() && !m_server.shard1Port.isEmpty() &&
                 !m_server.shard2Port.isEmpty(),
             "no conninfo from tests/pgshards.sh: is the pgshards fixture running?");
    pgtest::Server plainServer = m_server;
    plainServer.dbname = QStringLiteral("zarno_plain");
    for (const QString &port : {m_server.shard1Port, m_server.shard2Port})
        QVERIFY(pgtest::runSql(shardServer(port), shardTables()));
    QVERIFY(pgtest::runSql(m_server, coordinatorTables()));
    QVERIFY(pgtest::runSql(plainServer, plainTables()));

    // The rows live on the shards, split between them.
    const int first = std::stoi(countOn(shard(m_server.shard1Port), "orders_part"));
    const int second = std::stoi(countOn(shard(m_server.shard2Port), "orders_part"));
    QVERIFY2(first > kRows / 3 && second > kRows / 3 && first + second == kRows,
             qPrintable(QStringLiteral("%1 + %2 rows on the shards").arg(first).arg(second)));
}

const std::pair<const char *, const char *> kStatements[] = {
    {"whole table", "SELECT * FROM orders ORDER BY id"},
    {"whole table, as stored", "SELECT * FROM orders"},
    {"join across shards",
     "SELECT o.id, c.name, o.label, o.price FROM orders o JOIN customers c ON c.id = o.customer "
     "WHERE o.id % 3 <> 0 ORDER BY o.id"},
    {"aggregate", "SELECT customer, count(*), sum(price), min(sent), max(stamp), avg(weight) "
                  "FROM orders GROUP BY customer ORDER BY customer"},
};

void TestPgShards::sameFileAsPlainServer_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<ResultReading>("reading");
    for (const auto &[name, statement] : kStatements) {
        QTest::addRow("%s, window's reading", name) << statement << ResultReading::Browse;
        QTest::addRow("%s, one pass", name) << statement << ResultReading::OnePass;
    }
}

// Each statement in the window's reading and in zarno-export's one pass.
void TestPgShards::sameFileAsPlainServer()
{
    QFETCH(QString, statement);
    QFETCH(ResultReading, reading);
    const auto files = testsupport::exportFromBoth({coordinator(), plain()}, statement, reading,
                                                   m_dir.path(), QStringLiteral("dataset"));
    const QString difference =
        testsupport::clusterFileDifference(files[0], files[1], QStringLiteral("the coordinator"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPgShards::exporterSameFile_data()
{
    QTest::addColumn<QString>("statement");
    for (const auto &[name, statement] : kStatements)
        QTest::newRow(name) << statement;
}

void TestPgShards::exporterSameFile()
{
    QFETCH(QString, statement);
    QString failure;
    const auto files = testsupport::exporterFromBoth({coordinator(), plain()}, statement,
                                                     m_dir.path(), QStringLiteral("cli"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(files[0] == files[1], files[0].left(300).constData());
}

// The window runs the whole table through the coordinator, its grid reads
// on to the last row, and its export is the plain server's.
void TestPgShards::windowReachesLastRow()
{
    QTemporaryDir dir;
    NoDialogs dialogs;
    QByteArray files[2];
    for (int i = 0; i < 2; ++i) {
        MainWindow window(dir.filePath("settings.ini"), &dialogs);
        window.show();
        auto *sql = window.findChild<SqlPage *>("sqlPage");
        auto *table = window.findChild<TablePage *>("tablePage");
        auto *workbench = window.findChild<Workbench *>("workbench");
        QVERIFY(sql && table && workbench);
        sql->setStatement("SELECT * FROM orders ORDER BY id");
        sql->setDatabase(QString::fromStdString(i == 0 ? coordinator() : plain()));
        emit sql->runRequested();
        QTRY_VERIFY2_WITH_TIMEOUT(!workbench->isRunning(), "the statement did not end", 30000);
        auto *grid = qobject_cast<ResultModel *>(table->model());
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), kRows);
        QTRY_VERIFY2_WITH_TIMEOUT(grid->isComplete(), "the grid did not read to the end", 60000);
        QCOMPARE(grid->index(kRows - 1, 0).data().toString(), QString::number(kRows));
        QCOMPARE(grid->index(kRows - 2, 2).data().toString(),
                 QStringLiteral("box \"%1\"").arg(kRows - 1));

        const QString path = dir.filePath(QStringLiteral("window-%1.js").arg(i));
        dialogs.saveAnswers.push_back(path);
        emit table->exportRequested();
        QTRY_VERIFY2_WITH_TIMEOUT(!workbench->isExporting(), "the export did not end", 60000);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join('\n')));
        files[i] = testsupport::readAll(path);
    }
    QVERIFY2(files[0].contains(QByteArray("Records: ") + QByteArray::number(kRows) + " */"),
             files[0].left(300).constData());
    QVERIFY2(files[0] == files[1], "the window's export through the coordinator differs");
}

void TestPgShards::plainScans_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("plain");
    // What zarno-export counts it with, when not count(*) over it.
    QTest::addColumn<QString>("count");
    QTest::newRow("partitioned table over the shards")
        << "SELECT * FROM orders" << true
        << "SELECT (SELECT count(*) FROM \"public\".\"orders_0\") + (SELECT count(*) FROM "
           "\"public\".\"orders_1\")";
    QTest::newRow("one shard's foreign table") << "SELECT id, label FROM orders_1" << true << "";
    QTest::newRow("filter sent to the shards")
        << "SELECT id FROM orders WHERE id > 100" << true << "";
    QTest::newRow("volatile filter kept here")
        << "SELECT id FROM orders WHERE random() < 0.5" << false << "";
    QTest::newRow("computed output") << "SELECT id * 2 FROM orders" << false << "";
    QTest::newRow("join done on one shard")
        << "SELECT o.id FROM orders_0 o JOIN customers_0 c ON c.id = o.customer" << false << "";
    QTest::newRow("aggregate") << "SELECT count(*) FROM orders" << false << "";
    QTest::newRow("sort") << "SELECT * FROM orders ORDER BY label" << false << "";
}

// A partitioned table whose partitions are foreign tables is a plain scan:
// the server reads it again in the same snapshot instead of keeping its rows,
// and each shard counts its own part when it is read whole.
void TestPgShards::plainScans()
{
    QFETCH(QString, statement);
    QFETCH(bool, plain);
    QFETCH(QString, count);
    TestDataset dataset;
    dataset.setDatabase(coordinator());
    dataset.setStatement("EXPLAIN (VERBOSE, FORMAT JSON) " + statement.toStdString());
    dataset.open();
    const std::string plan(dataset.cell(0).bytes);
    QVERIFY2(isPlainPgScan(plan) == plain, plan.c_str());
    QCOMPARE(QString::fromStdString(pgShardedCount(plan)), count);
    if (!count.isEmpty()) {
        // The shards count and send one number each.
        TestDataset explained;
        explained.setDatabase(coordinator());
        explained.setStatement("EXPLAIN (VERBOSE) " + count.toStdString());
        explained.open();
        QByteArray text;
        for (std::unique_ptr<Cursor> rows = explained.cloneCursor(); !rows->eof(); rows->next()) {
            const Cell line = rows->cell(0);
            text += QByteArray(line.bytes.data(), qsizetype(line.bytes.size())) + '\n';
        }
        QCOMPARE(text.count("Remote SQL: SELECT count(*) FROM public.orders_part"), 2);
    }
}

// A row written straight to a shard after the result was opened is neither
// counted nor exported: the shards' reads follow the coordinator's
// transaction, which began before it.
void TestPgShards::rowsFromOneSnapshot()
{
    TestDataset dataset;
    dataset.setDatabase(coordinator());
    dataset.setStatement("SELECT id, label FROM orders ORDER BY id");
    dataset.open();
    QVERIFY(pgtest::runSql(
        shardServer(m_server.shard1Port),
        "INSERT INTO orders_part (id, label) VALUES (0, 'late'), (" + std::to_string(kRows + 1) +
            ", 'late')"));
    const QByteArray file =
        testsupport::exportToFile(dataset, m_dir.filePath(QStringLiteral("snapshot.js")));
    QVERIFY2(file.contains(QByteArray("Records: ") + QByteArray::number(kRows) + " */"),
             file.left(300).constData());
    QVERIFY2(!file.contains("late"), "a row written after the result opened was exported");
    QCOMPARE(countOn(coordinator(), "orders"), std::to_string(kRows + 2));
    QVERIFY(pgtest::runSql(shardServer(m_server.shard1Port),
                           "DELETE FROM orders_part WHERE label = 'late'"));
}

QTEST_MAIN(TestPgShards)
#include "tst_pgshards.moc"
