// The read-ahead VFS against real database files, in both journal modes: a
// connection reading through it sees what a connection through the
// platform's VFS sees after other connections change the file (in place, by
// growing it, by shrinking it), keeps its snapshot for the whole of a read
// transaction, and reads back its own writes even when they reach the file
// before the transaction ends.
#include "query/sqlite/readaheadvfs.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

Database open(const QString &path, const char *vfs, const char *uriParameters = "")
{
    sqlite3 *raw = nullptr;
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + uriParameters;
    const int rc = sqlite3_open_v2(
        uri.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, vfs);
    Database db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK)
        qFatal("cannot open %s: %s", qPrintable(path), sqlite3_errmsg(raw));
    return db;
}

void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QByteArray text = message;
        sqlite3_free(message);
        QFAIL(qPrintable(QStringLiteral("%1: %2").arg(sql, text)));
    }
}

// What the table holds, folded so that any one wrong byte on any page
// changes it. The probes by key in a scattered order come first: they read
// no block of their own, so any page they take from a block read earlier,
// wherever it lies, shows whether that block was still good. Then the last
// rows, and a scan in order, which reads block after block.
QByteArray digest(sqlite3 *db)
{
    static const char *const kQueries[] = {
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 4000)"
        " SELECT sum(t.id * unicode(substr(t.payload, 7))) FROM k"
        " JOIN t ON t.id = (k.n * 7919) % 20011",
        "SELECT group_concat(payload) FROM t WHERE id > (SELECT max(id) FROM t) - 300",
        "SELECT count(*), sum(id), sum(length(payload)),"
        " sum(id * unicode(substr(payload, 1 + id % 150)))"
        " FROM t",
    };
    QByteArray result;
    for (const char *query : kQueries) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK)
            qFatal("%s: %s", query, sqlite3_errmsg(db));
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            qFatal("%s: %s", query, sqlite3_errmsg(db));
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            result +=
                reinterpret_cast<const char *>(sqlite3_column_text(statement, i)) + QByteArray(" ");
        sqlite3_finalize(statement);
    }
    return result;
}

} // namespace

class ReadAheadVfsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    // A fresh file in `journalMode` with 20,000 rows of ~250 bytes each:
    // about 5 MB, many blocks, and more than SQLite's page cache holds.
    void makeTable(const char *journalMode)
    {
        m_path = m_dir.filePath(QStringLiteral("t-%1.db").arg(QTest::currentDataTag()));
        QFile::remove(m_path);
        Database db = open(m_path, nullptr);
        exec(db.get(), qPrintable(QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode)));
        exec(db.get(), "CREATE TABLE t (id INTEGER PRIMARY KEY, payload TEXT)");
        exec(db.get(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                       " WHERE i < 20000)"
                       " INSERT INTO t SELECT i, printf('%d:%.240c', i, char(65 + i % 26))"
                       " FROM n");
    }

private slots:
    void laterTransactionsSeeOtherWriters_data()
    {
        QTest::addColumn<QByteArray>("journalMode");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QByteArray>("uriParameters");
        const QByteArray inPlace = "UPDATE t SET payload = lower(payload) WHERE id % 3 = 0";
        const QByteArray changes[][2] = {
            {"in-place", inPlace},
            {"grow", "INSERT INTO t SELECT id + 20000, upper(payload) FROM t"},
            {"shrink", "DELETE FROM t WHERE id > 500; VACUUM"},
        };
        for (const char *mode : {"delete", "wal"})
            for (const auto &change : changes)
                QTest::addRow("%s-%s", mode, change[0].constData())
                    << QByteArray(mode) << change[1] << QByteArray();
        // Without locks SQLite still looks for changes when a transaction
        // begins; what it then reads must be the file as it is.
        QTest::newRow("delete-nolock")
            << QByteArray("delete") << inPlace << QByteArray("?nolock=1");
    }

    void laterTransactionsSeeOtherWriters()
    {
        QFETCH(QByteArray, journalMode);
        QFETCH(QByteArray, change);
        QFETCH(QByteArray, uriParameters);
        makeTable(journalMode);
        Database ours = open(m_path, sqliteReadAheadVfs(), uriParameters.constData());
        Database other = open(m_path, nullptr);
        const QByteArray before = digest(ours.get());
        QCOMPARE(before, digest(other.get()));

        exec(other.get(), change.constData());
        // The log copied back into the file, so that the changed pages are
        // read from there.
        exec(other.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
        const QByteArray after = digest(other.get());
        QVERIFY(after != before);
        QCOMPARE(digest(ours.get()), after);
    }

    void aReadTransactionKeepsItsSnapshot()
    {
        makeTable("wal");
        Database ours = open(m_path, sqliteReadAheadVfs());
        Database other = open(m_path, nullptr);
        exec(ours.get(), "BEGIN");
        const QByteArray before = digest(ours.get());

        // Rewrites every page and copies as much of the log back into the
        // file as the open read transaction allows.
        exec(other.get(), "UPDATE t SET payload = lower(payload)");
        exec(other.get(), "PRAGMA wal_checkpoint(PASSIVE)");
        QCOMPARE(digest(ours.get()), before);

        exec(ours.get(), "COMMIT");
        QCOMPARE(digest(ours.get()), digest(other.get()));
        QVERIFY(digest(ours.get()) != before);
    }

    void ownWritesAreReadBack_data()
    {
        QTest::addColumn<QByteArray>("journalMode");
        QTest::newRow("delete") << QByteArray("delete");
        QTest::newRow("wal") << QByteArray("wal");
    }

    // A page cache of a few pages spills changed pages to the file (or the
    // log) long before the transaction ends, and reads them back from there.
    void ownWritesAreReadBack()
    {
        QFETCH(QByteArray, journalMode);
        makeTable(journalMode);
        Database ours = open(m_path, sqliteReadAheadVfs());
        exec(ours.get(), "PRAGMA cache_size = 5");
        const QByteArray before = digest(ours.get());
        exec(ours.get(), "BEGIN");
        exec(ours.get(), "UPDATE t SET payload = lower(payload) WHERE id % 2 = 0");
        const QByteArray during = digest(ours.get());
        QVERIFY(during != before);
        exec(ours.get(), "COMMIT");

        Database other = open(m_path, nullptr);
        QCOMPARE(during, digest(other.get()));
        QCOMPARE(digest(ours.get()), during);
    }

    void aFileThatCannotBeOpenedFailsAsBefore()
    {
        sqlite3 *raw = nullptr;
        const QByteArray missing = m_dir.filePath(QStringLiteral("missing.db")).toUtf8();
        const int rc =
            sqlite3_open_v2(missing.constData(), &raw, SQLITE_OPEN_READWRITE, sqliteReadAheadVfs());
        Database db(raw, sqlite3_close_v2);
        QCOMPARE(rc, SQLITE_CANTOPEN);
        QCOMPARE(QByteArray(sqlite3_errmsg(raw)), QByteArray("unable to open database file"));
    }
};

QTEST_GUILESS_MAIN(ReadAheadVfsTest)
#include "tst_readaheadvfs.moc"
