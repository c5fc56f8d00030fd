// Splitting PostgreSQL statement text and removing passwords from database
// strings: no server needed.
#include "query/pgstatements.h"

#include <QtTest>

class TestPgStatements : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void redact_data();
    void redact();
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

void TestPgStatements::redact_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");

    QTest::newRow("keyword form") << "host=h password=secret dbname=d"
                                  << "host=h dbname=d";
    QTest::newRow("quoted password with blank and quote") << "host=h password='a b\\'c' dbname=d"
                                                          << "host=h dbname=d";
    QTest::newRow("blanks around equals") << "host=h password = x user=u"
                                          << "host=h user=u";
    QTest::newRow("password first") << "password=x host=h"
                                    << "host=h";
    QTest::newRow("no password") << "service=prod"
                                 << "service=prod";
    QTest::newRow("other key ending in password") << "host=h sslpassword=k"
                                                  << "host=h sslpassword=k";
    QTest::newRow("URI user info") << "postgresql://u:secret@h:5432/d"
                                   << "postgresql://u@h:5432/d";
    QTest::newRow("URI parameter") << "postgres://h/d?sslmode=require&password=x&user=u"
                                   << "postgres://h/d?sslmode=require&user=u";
    QTest::newRow("URI with only a password parameter") << "postgresql://h/d?password=x"
                                                        << "postgresql://h/d";
    QTest::newRow("URI without user") << "postgresql://h/d"
                                      << "postgresql://h/d";
}

void TestPgStatements::redact()
{
    QFETCH(QString, database);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(redactPgDatabase(database.toStdString())), expected);
}

QTEST_GUILESS_MAIN(TestPgStatements)
#include "tst_pgstatements.moc"
