// The recent-databases list: newest first, each once, capped, never a
// password, the demo database never an entry.
#include "settings/recentdatabases.h"

#include <QTest>

// Each case builds its own RecentDatabases, so no settings are shared between cases.
class TestRecentDatabases : public QObject
{
    Q_OBJECT

private slots:
    void remember_data();
    void remember();
    void capped();
    void storedListIsCleaned();
};

void TestRecentDatabases::remember_data()
{
    // Remembered one at a time in this order; expected is listed newest first.
    QTest::addColumn<QStringList>("used"); // oldest first
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("newest first") << QStringList{"a.db", "b.db"} << QStringList{"b.db", "a.db"};
    QTest::newRow("used again moves to the top")
        << QStringList{"a.db", "b.db", "a.db"} << QStringList{"a.db", "b.db"};
    // The trimmed form equals "a.db", so the two uses are one entry.
    QTest::newRow("blanks around are trimmed")
        << QStringList{"a.db", "  a.db\t"} << QStringList{"a.db"};
    // An empty or blank string stands for the demo database and leaves the list unchanged.
    QTest::newRow("demo database is no entry")
        << QStringList{"a.db", "", "  "} << QStringList{"a.db"};
    QTest::newRow("password in a URI is dropped") << QStringList{"postgresql://ann:secret@db/sales"}
                                                  << QStringList{"postgresql://ann@db/sales"};
    // The password is taken out before entries are compared, so both addresses are one entry, kept
    // in the form without it.
    QTest::newRow("same server with and without password is one entry")
        << QStringList{"postgresql://ann@db/sales", "postgresql://ann:secret@db/sales"}
        << QStringList{"postgresql://ann@db/sales"};
    QTest::newRow("password keyword is dropped")
        << QStringList{"host=db password=secret dbname=sales"}
        << QStringList{"host=db dbname=sales"};
    // Regression: addresses of other schemes, in any case, kept their password.
    QTest::newRow("upper-case scheme") << QStringList{"POSTGRESQL://ann:secret@db/sales"}
                                       << QStringList{"postgresql://ann@db/sales"};
    QTest::newRow("unknown scheme")
        << QStringList{"mysqlx://ann:secret@db/sales"} << QStringList{"mysqlx://ann@db/sales"};
}

void TestRecentDatabases::remember()
{
    QFETCH(QStringList, used);
    QFETCH(QStringList, expected);
    RecentDatabases recent;
    for (const QString &database : used)
        recent.remember(database);
    QVERIFY2(recent.entries() == expected, qPrintable(recent.entries().join(" | ")));
    // A check beyond the exact comparison: no entry may hold the password text at all.
    for (const QString &entry : recent.entries())
        QVERIFY2(!entry.contains("secret"), qPrintable(entry));
}

void TestRecentDatabases::capped()
{
    RecentDatabases recent;
    for (int i = 1; i <= 10; ++i)
        recent.remember(QStringLiteral("db%1.sqlite").arg(i));
    // The cap is eight: of ten remembered, db1 and db2, the oldest, are dropped.
    const QStringList expected = {"db10.sqlite", "db9.sqlite", "db8.sqlite", "db7.sqlite",
                                  "db6.sqlite",  "db5.sqlite", "db4.sqlite", "db3.sqlite"};
    QVERIFY2(recent.entries() == expected, qPrintable(recent.entries().join(" | ")));
}

void TestRecentDatabases::storedListIsCleaned()
{
    // A hand-edited settings file: duplicates, a password, more than the cap.
    const QStringList stored = {"a.db", "postgresql://u:pw@h/d",
                                "a.db", "b.db",
                                "c.db", "d.db",
                                "e.db", "f.db",
                                "g.db", "h.db",
                                "i.db"};
    // The stored order is kept as newest first; the second "a.db" is dropped, the password is
    // removed, and the list is cut to eight, so "h.db" and "i.db" go.
    const RecentDatabases recent(stored);
    const QStringList expected = {
        "a.db", "postgresql://u@h/d", "b.db", "c.db", "d.db", "e.db", "f.db", "g.db"};
    QVERIFY2(recent.entries() == expected, qPrintable(recent.entries().join(" | ")));
}

QTEST_GUILESS_MAIN(TestRecentDatabases)
#include "tst_recentdatabases.moc"
