// Reading MariaDB statement text: no server needed.
#include "query/mariadb/mariastatements.h"

#include <QtTest>

class TestMariaStatements : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void preparedFieldsTell_data();
    void preparedFieldsTell();
};

void TestMariaStatements::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one statement") << "SELECT 1" << QStringList{"SELECT 1"};
    QTest::newRow("empty pieces") << ";;SELECT 1;;\n;" << QStringList{"SELECT 1"};
    QTest::newRow("backslash-escaped quote")
        << "SELECT 'a\\';b'; SELECT 2" << QStringList{"SELECT 'a\\';b'", "SELECT 2"};
    QTest::newRow("doubled quote")
        << "SELECT 'it''s;'; SELECT 2" << QStringList{"SELECT 'it''s;'", "SELECT 2"};
    QTest::newRow("double-quoted string")
        << "SELECT \"a;\\\"b\"; SELECT 2" << QStringList{"SELECT \"a;\\\"b\"", "SELECT 2"};
    QTest::newRow("backtick identifier keeps backslash")
        << "SELECT 1 AS `a\\`; SELECT 2" << QStringList{"SELECT 1 AS `a\\`", "SELECT 2"};
    QTest::newRow("hash comment") << "SELECT 1 # no; split\n; SELECT 2"
                                  << QStringList{"SELECT 1 # no; split", "SELECT 2"};
    QTest::newRow("dash comment needs a blank")
        << "SELECT 1 -- a; b\n; SELECT 2--1; SELECT 3"
        << QStringList{"SELECT 1 -- a; b", "SELECT 2--1", "SELECT 3"};
    QTest::newRow("block comments do not nest")
        << "SELECT /* a /* b; */ 1; SELECT 2" << QStringList{"SELECT /* a /* b; */ 1", "SELECT 2"};
    QTest::newRow("executable comment is a statement")
        << "/*!40101 SET NAMES utf8mb4 */; SELECT 2"
        << QStringList{"/*!40101 SET NAMES utf8mb4 */", "SELECT 2"};
    QTest::newRow("comment-only tail dropped")
        << "SELECT 1; -- done\n/* really */ # yes" << QStringList{"SELECT 1"};
    QTest::newRow("unterminated string runs to the end")
        << "SELECT 'a;b" << QStringList{"SELECT 'a;b"};
}

void TestMariaStatements::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    std::string utf8 = text.toStdString();
    QStringList actual;
    for (std::string_view statement : splitMariaStatements(utf8))
        actual << QString::fromUtf8(statement.data(), qsizetype(statement.size()));
    QVERIFY2(actual == expected, qPrintable(actual.join(QStringLiteral(" | "))));
}

void TestMariaStatements::preparedFieldsTell_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("tells");
    QTest::newRow("CREATE TABLE") << "CREATE TABLE t (a int)" << true;
    QTest::newRow("lower case, after a comment") << "/* x */ insert into t values (1)" << true;
    QTest::newRow("SELECT INTO") << "SELECT 1 INTO @a" << true;
    // Prepared, these announce no fields and give rows all the same.
    QTest::newRow("CALL") << "CALL p()" << false;
    QTest::newRow("SHOW WARNINGS") << "SHOW WARNINGS" << false;
    QTest::newRow("INSERT RETURNING") << "INSERT INTO t VALUES (1) RETURNING a" << false;
    QTest::newRow("DELETE returning, lower case") << "delete from t returning a" << false;
    QTest::newRow("executable comment") << "/*!50000 CALL p() */" << false;
    QTest::newRow("EXECUTE") << "EXECUTE s" << false;
}

// The statements whose prepared field count is trusted to say "no result".
void TestMariaStatements::preparedFieldsTell()
{
    QFETCH(QString, statement);
    QFETCH(bool, tells);
    QCOMPARE(mariaPreparedFieldsTell(statement.toStdString()), tells);
}

QTEST_GUILESS_MAIN(TestMariaStatements)
#include "tst_mariastatements.moc"
