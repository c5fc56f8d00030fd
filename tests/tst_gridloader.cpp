// The grid loader and its row store over real SQLite results: every
// kind of cell comes back as it went in, the reader reaches the last row,
// stops when told and waits while the connection is taken from its lease,
// and no file is left behind.
#include "base/rowstore.h"
#include "control/connectionlease.h"
#include "control/gridloader.h"
#include "testdataset.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>

namespace {

// One million rows of (i, 'row ' || i) with i from 1 up, so row index k holds i = k + 1: index
// 999999 holds 1000000 and "row 1000000". Reading it takes long enough to stop, hold or inspect a
// reader mid-way.
const char *const kMillion = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 1000000) SELECT i, 'row ' || i AS name FROM n";

// Files and folders in `dir`, hidden ones included.
QStringList entriesIn(const QString &dir)
{
    // NoDotAndDotDot drops only "." and "..", so an empty list means nothing at all is left in the
    // folder, hidden files and subfolders included.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestGridLoader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cellsComeBack_data();
    void cellsComeBack();
    void readerReachesLastRow();
    void stopKeepsRowsRead();
    void leaseHoldsReader();
    void unusableFolderSaysWhich();

private:
    // Opens `statement` on a fresh SQLite file and returns a reader over a
    // clone of its cursor, keeping its rows in the test's folder.
    std::shared_ptr<GridLoader> readerFor(const char *statement);

    // Held by pointer so cleanup can destroy it, removing the folder and everything in it before
    // the next test makes a new one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_storeDir;
    TestDataset m_dataset;
    // Shared with every reader readerFor makes; leaseHoldsReader takes it to pause the running
    // reader.
    std::shared_ptr<ConnectionLease> m_lease = std::make_shared<ConnectionLease>();
    // Set by the finish callback and polled by the QTRY macros; being atomic, the poll reads a
    // well-defined value even if the callback runs on another thread.
    std::atomic<bool> m_finished{false};
    // Filled in the callback before m_finished is set, so once m_finished reads true the error
    // text is already there.
    std::string m_error;
};

// Runs before every test function and every data row, so a finish or error from the previous row
// cannot leak into the next.
void TestGridLoader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_storeDir = m_dir->filePath("rows");
    // The row store needs its folder to exist; unusableFolderSaysWhich shows a missing one throws.
    QVERIFY(QDir().mkdir(m_storeDir));
    m_finished = false;
    m_error.clear();
}

void TestGridLoader::cleanup()
{
    // The dataset is closed first, so the SQLite file is no longer in use when resetting m_dir
    // deletes it.
    m_dataset.close();
    m_dir.reset();
}

std::shared_ptr<GridLoader> TestGridLoader::readerFor(const char *statement)
{
    const QString file = m_dir->filePath("data.sqlite");
    // cellsComeBack makes data.sqlite with its own table first, and that file is kept; otherwise a
    // placeholder table is made, since the other statements read no table. Returns null if the
    // file cannot be made.
    if (!QFile::exists(file) && !testsupport::makeSqliteFile(file, "CREATE TABLE t(x)"))
        return nullptr;
    // stopKeepsRowsRead calls this twice, so the previous statement is closed before the dataset
    // is pointed at the file again.
    m_dataset.close();
    m_dataset.setDatabase(file.toStdString());
    m_dataset.setStatement(statement);
    m_dataset.open();
    // The cursor is moved out of the dataset into the loader, and the last argument gives the
    // loader a way to interrupt m_dataset's statement.
    auto reader = std::make_shared<GridLoader>(m_dataset.takeResult(), m_storeDir.toStdString(),
                                               m_lease, [this] { m_dataset.interrupt(); });
    // The callback captures a raw pointer, not the shared_ptr, so the loader does not keep itself
    // alive through its own callback.
    reader->start({}, [this, loader = reader.get()] {
        m_error = loader->error();
        m_finished = true;
    });
    return reader;
}

void TestGridLoader::cellsComeBack_data()
{
    QTest::addColumn<QByteArray>("column");   // its declared type
    QTest::addColumn<QByteArray>("value");    // an SQL literal
    QTest::addColumn<int>("kind");            // the cell's kind read back
    QTest::addColumn<QByteArray>("expected"); // bytes, or a number as text

    // A kind of -1 marks a null; the test then checks only isNull and returns.
    QTest::newRow("null") << QByteArray("TEXT") << QByteArray("NULL") << -1 << QByteArray();
    QTest::newRow("64-bit minimum")
        << QByteArray("INTEGER") << QByteArray("-9223372036854775808") << int(FieldKind::Integer)
        << QByteArray("-9223372036854775808");
    QTest::newRow("double") << QByteArray("REAL") << QByteArray("0.1") << int(FieldKind::Float)
                            << QByteArray("0.1");
    QTest::newRow("text with NUL and UTF-8")
        << QByteArray("TEXT") << QByteArray("'a' || char(0) || 'b ☕'") << int(FieldKind::Text)
        << QByteArray("a\0b \xE2\x98\x95", 7);
    QTest::newRow("empty text") << QByteArray("TEXT") << QByteArray("''") << int(FieldKind::Text)
                                << QByteArray("");
    QTest::newRow("memo of two lines")
        << QByteArray("CLOB") << QByteArray("'one' || char(10) || 'two'") << int(FieldKind::Memo)
        << QByteArray("one\ntwo");
    QTest::newRow("bytes") << QByteArray("BLOB") << QByteArray("x'89504E470D0A1A0A0000'")
                           << int(FieldKind::Binary) << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
    QTest::newRow("decimal digits") << QByteArray("DECIMAL(10,2)") << QByteArray("12.50")
                                    << int(FieldKind::Decimal) << QByteArray("12.5");
    QTest::newRow("date and time") << QByteArray("DATETIME") << QByteArray("'2024-02-29 23:59:58'")
                                   << int(FieldKind::DateTime) << QByteArray("2024-2-29 23:59:58");
}

void TestGridLoader::cellsComeBack()
{
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, value);
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    const QString file = m_dir->filePath("data.sqlite");
    // Three rows, so the value is read from between two others.
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE t(id INTEGER, v " +
                                                  column.toStdString() + ");" +
                                                  "INSERT INTO t VALUES (1, 'before'), (2, " +
                                                  value.toStdString() + "), (3, x'FF')"));
    std::shared_ptr<GridLoader> reader = readerFor("SELECT id, v FROM t ORDER BY id");
    QTRY_VERIFY2(m_finished, "the reader did not finish");
    QVERIFY2(m_error.empty(), m_error.c_str());
    QCOMPARE(reader->store().rowCount(), 3);

    std::vector<Cell> cells;
    // Index 1 is the middle row, the one with id 2.
    reader->store().readRow(1, cells);
    QCOMPARE(cells.size(), std::size_t(2));
    QCOMPARE(cells[0].integer, 2);
    const Cell &cell = cells[1];
    if (kind < 0) {
        QVERIFY2(cell.isNull, "a null came back as a value");
        return;
    }
    QVERIFY2(!cell.isNull, "a value came back as null");
    QCOMPARE(int(cell.kind), kind);
    QByteArray got;
    switch (cell.kind) {
    case FieldKind::Integer:
        got = QByteArray::number(qlonglong(cell.integer));
        break;
    case FieldKind::Float:
        // QByteArray::number formats a double with 'g' and six significant digits, so 0.1 prints
        // as "0.1".
        got = QByteArray::number(cell.real);
        break;
    case FieldKind::DateTime:
        got = QStringLiteral("%1-%2-%3 %4:%5:%6")
                  .arg(cell.when.year)
                  .arg(cell.when.month)
                  .arg(cell.when.day)
                  .arg(cell.when.hour)
                  .arg(cell.when.minute)
                  .arg(cell.when.second)
                  .toLatin1();
        break;
    default:
        // Text, Memo, Binary and Decimal cells all land here and are compared as their raw bytes.
        got = QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size()));
    }
    QCOMPARE(got, expected);
    // The rows around it are intact.
    reader->store().readRow(2, cells);
    QCOMPARE(QByteArray(cells[1].bytes.data(), qsizetype(cells[1].bytes.size())),
             QByteArray("\xFF"));
    reader->store().readRow(0, cells);
    QCOMPARE(QByteArray(cells[1].bytes.data(), qsizetype(cells[1].bytes.size())),
             QByteArray("before"));
}

void TestGridLoader::readerReachesLastRow()
{
    std::shared_ptr<GridLoader> reader = readerFor(kMillion);
    // The row store's files have no name: the folder stays empty while they fill.
    QVERIFY2(entriesIn(m_storeDir).isEmpty(), qPrintable(entriesIn(m_storeDir).join(", ")));
    QTRY_VERIFY2_WITH_TIMEOUT(m_finished, "the reader did not finish", 60000);
    QVERIFY2(m_error.empty(), m_error.c_str());
    QCOMPARE(reader->store().rowCount(), 1000000);
    std::vector<Cell> cells;
    reader->store().readRow(999999, cells);
    QCOMPARE(cells[0].integer, 1000000);
    QCOMPARE(std::string(cells[1].bytes), std::string("row 1000000"));
    reader->store().readRow(0, cells);
    QCOMPARE(std::string(cells[1].bytes), std::string("row 1"));
    // Stopping and then dropping the last reference releases the store; the folder must then be
    // empty again.
    reader->stop();
    reader.reset();
    QVERIFY2(entriesIn(m_storeDir).isEmpty(), qPrintable(entriesIn(m_storeDir).join(", ")));
}

void TestGridLoader::stopKeepsRowsRead()
{
    // Stopping returns at once, however much is left to read.
    std::shared_ptr<GridLoader> reader =
        readerFor("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                  "3000000) SELECT i FROM n ORDER BY i DESC");
    QElapsedTimer clock;
    clock.start();
    // With ORDER BY i DESC, SQLite must produce all three million rows before it returns the
    // first, so stop() has to interrupt a statement that has yielded nothing yet.
    reader->stop();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(!m_finished, "a stopped reader reported an end");
    QVERIFY2(reader->store().rowCount() < 3000000, "the reader read on after stop()");

    // Rows read before a stop stay readable.
    reader = readerFor(kMillion);
    // Waiting for at least one row makes the stop land in the middle of reading.
    QTRY_VERIFY2(reader->store().rowCount() > 0, "no rows were read");
    reader->stop();
    const std::int64_t kept = reader->store().rowCount();
    std::vector<Cell> cells;
    reader->store().readRow(kept - 1, cells);
    // Values start at 1 and arrive in order, so the last kept row, at index kept - 1, holds kept
    // only if no row was lost or reordered before the stop.
    QCOMPARE(cells[0].integer, kept);
}

void TestGridLoader::leaseHoldsReader()
{
    std::shared_ptr<GridLoader> reader = readerFor(kMillion);
    // Held in an optional so reset() below can hand the lease back at a chosen moment.
    std::optional<ConnectionLease::Hold> hold(m_lease->take());
    const std::int64_t held = reader->store().rowCount();
    // While held, the cursor's connection is free for others.
    QVERIFY(!m_dataset.readSchema().empty());
    // No row arriving in 200 ms shows the reader really paused.
    QTest::qWait(200);
    QCOMPARE(reader->store().rowCount(), held);
    QVERIFY2(!m_finished, "a reader finished while the lease was taken");
    hold.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(m_finished, "the reader did not go on after the lease came back",
                              60000);
    QCOMPARE(reader->store().rowCount(), 1000000);
}

void TestGridLoader::unusableFolderSaysWhich()
{
    const std::string folder = m_dir->filePath("missing").toStdString();
    try {
        RowStore store(folder, 1);
        QFAIL("a row store was made in a missing folder");
    } catch (const std::runtime_error &e) {
        // The error text must name the folder that could not be used.
        QVERIFY2(std::string(e.what()).find(folder) != std::string::npos, e.what());
    }
}

QTEST_GUILESS_MAIN(TestGridLoader)
#include "tst_gridloader.moc"
