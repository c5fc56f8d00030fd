// Splitting PostgreSQL statement text: no server needed.
#include "query/postgres/pgstatements.h"

#include <QtTest>

class TestPgStatements : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void TestPgStatements::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one statement") << "SELECT 1" << QStringList{"SELECT 1"};
    QTest::newRow("trailing semicolon and blanks") << " SELECT 1 ;  \n" << QStringList{"SELECT 1"};
    QTest::newRow("empty pieces") << ";;SELECT 1;;\n;" << QStringList{"SELECT 1"};
    QTest::newRow("semicolon in string")
        << "SELECT 'a;b'; SELECT 2" << QStringList{"SELECT 'a;b'", "SELECT 2"};
    QTest::newRow("doubled quote")
        << "SELECT 'it''s;'; SELECT 2" << QStringList{"SELECT 'it''s;'", "SELECT 2"};
    QTest::newRow("E string with escaped quote")
        << "SELECT E'a\\';b'; SELECT 2" << QStringList{"SELECT E'a\\';b'", "SELECT 2"};
    QTest::newRow("backslash in plain string ends nothing")
        << "SELECT 'a\\'; SELECT 2" << QStringList{"SELECT 'a\\'", "SELECT 2"};
    QTest::newRow("quoted identifier") << "SELECT 1 AS \"a;\"\"b\"; SELECT 2"
                                       << QStringList{"SELECT 1 AS \"a;\"\"b\"", "SELECT 2"};
    QTest::newRow("dollar quote") << "SELECT $$a;b$$; SELECT 2"
                                  << QStringList{"SELECT $$a;b$$", "SELECT 2"};
    QTest::newRow("tagged dollar quote holding $$")
        << "DO $fn$ BEGIN PERFORM $$;$$; END $fn$; SELECT 2"
        << QStringList{"DO $fn$ BEGIN PERFORM $$;$$; END $fn$", "SELECT 2"};
    QTest::newRow("dollar inside identifier")
        << "SELECT 1 AS a$x$; SELECT 2" << QStringList{"SELECT 1 AS a$x$", "SELECT 2"};
    QTest::newRow("line comment") << "SELECT 1 -- no; split\n; SELECT 2"
                                  << QStringList{"SELECT 1 -- no; split", "SELECT 2"};
    QTest::newRow("nested block comment")
        << "SELECT /* a /* b; */ c; */ 1; SELECT 2"
        << QStringList{"SELECT /* a /* b; */ c; */ 1", "SELECT 2"};
    QTest::newRow("comment-only tail dropped")
        << "SELECT 1; -- done\n/* really */" << QStringList{"SELECT 1"};
    QTest::newRow("unterminated string runs to the end")
        << "SELECT 'a;b" << QStringList{"SELECT 'a;b"};
}

void TestPgStatements::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    std::string utf8 = text.toStdString();
    QStringList actual;
    for (std::string_view statement : splitPgStatements(utf8))
        actual << QString::fromUtf8(statement.data(), qsizetype(statement.size()));
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestPgStatements)
#include "tst_pgstatements.moc"
