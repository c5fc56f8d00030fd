// The MariaDB engine against a real server: column types as cell text,
// statement runs and their failures, streaming with one snapshot, and logging
// in (with a prompt or from ~/.my.cnf).
#include "fakeprompt.h"
#include "loopbackservers.h"
#include "mariatestserver.h"
#include "testsupport.h"

#include "testdataset.h"
#include "query/queryerror.h"
#include "query/schema.h"

#include <QtTest>

#include <algorithm>

class TestMariaDataset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cellText_data();
    void cellText();
    void statements_data();
    void statements();
    void statementThatWritesRunsOnce();
    void textIsOneTransaction_data();
    void textIsOneTransaction();
    void failures_data();
    void failures();
    void streamsShareOneSnapshot_data();
    void streamsShareOneSnapshot();
    void closeInTheMiddle_data();
    void closeInTheMiddle();
    void login_data();
    void login();
    void wrongPasswordInString();
    void passwordFromOptionFile_data();
    void passwordFromOptionFile();
    void schemaBesideAStream_data();
    void schemaBesideAStream();
    void atSignInSocketPath();

private:
    TestDataset &open(const std::string &statement);

    QTemporaryDir m_home;
    mariatest::Server m_server;
    TestDataset m_dataset;
};

void TestMariaDataset::initTestCase()
{
    mariatest::isolateFromUserSettings(m_home.path());
    m_server = mariatest::fixtureServer();
    QVERIFY2(m_server.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");
    QVERIFY(mariatest::runSql(m_server, "DROP TABLE IF EXISTS numbers;"
                                        "CREATE TABLE numbers (n INT PRIMARY KEY);"
                                        "INSERT INTO numbers SELECT seq FROM seq_1_to_25000"));
}

TestDataset &TestMariaDataset::open(const std::string &statement)
{
    // Each row on a session of its own: the dataset keeps a server's
    // connection, and with it the temporary tables of the row before.
    m_dataset.disconnect();
    m_dataset.setLoginPrompt(nullptr);
    m_dataset.setDatabase(mariatest::database(m_server));
    m_dataset.setStatement(statement);
    m_dataset.open();
    return m_dataset;
}

void TestMariaDataset::cellText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kind"); // the field's; a value it cannot hold is Text
    QTest::addColumn<QByteArray>("expected");
    const int integer = int(FieldKind::Integer), natural = int(FieldKind::Unsigned),
              real = int(FieldKind::Float), decimal = int(FieldKind::Decimal),
              text = int(FieldKind::Text), binary = int(FieldKind::Binary);

    QTest::newRow("TINYINT minimum") << "TINYINT"
                                     << "-128" << integer << QByteArray("-128");
    QTest::newRow("TINYINT UNSIGNED") << "TINYINT UNSIGNED"
                                      << "255" << natural << QByteArray("255");
    QTest::newRow("SMALLINT") << "SMALLINT"
                              << "-32768" << integer << QByteArray("-32768");
    QTest::newRow("MEDIUMINT UNSIGNED") << "MEDIUMINT UNSIGNED"
                                        << "16777215" << natural << QByteArray("16777215");
    QTest::newRow("INT UNSIGNED above INT") << "INT UNSIGNED"
                                            << "4294967295" << natural << QByteArray("4294967295");
    QTest::newRow("BIGINT minimum")
        << "BIGINT"
        << "-9223372036854775808" << integer << QByteArray("-9223372036854775808");
    QTest::newRow("BIGINT UNSIGNED maximum")
        << "BIGINT UNSIGNED"
        << "18446744073709551615" << natural << QByteArray("18446744073709551615");
    QTest::newRow("BOOLEAN is its number") << "BOOLEAN"
                                           << "TRUE" << integer << QByteArray("1");
    QTest::newRow("DECIMAL every digit") << "DECIMAL(35,10)"
                                         << "-1234567890123456789012.1234500000" << decimal
                                         << QByteArray("-1234567890123456789012.12345");
    QTest::newRow("DECIMAL whole") << "DECIMAL(8,2)"
                                   << "100.00" << decimal << QByteArray("100");
    QTest::newRow("FLOAT one tenth") << "FLOAT"
                                     << "0.1" << real << QByteArray("0.1");
    // Regression: a FLOAT came through the text protocol's six digits.
    QTest::newRow("FLOAT seven digits") << "FLOAT"
                                        << "1234567" << real << QByteArray("1234567");
    QTest::newRow("FLOAT 2^24") << "FLOAT"
                                << "16777216" << real << QByteArray("16777216");
    QTest::newRow("FLOAT smallest subnormal") << "FLOAT"
                                              << "1e-45" << real << QByteArray("1E-45");
    QTest::newRow("FLOAT smallest normal")
        << "FLOAT"
        << "1.17549435e-38" << real << QByteArray("1.1754944E-38");
    QTest::newRow("FLOAT largest") << "FLOAT"
                                   << "-3.4028235e38" << real << QByteArray("-3.4028235E38");
    QTest::newRow("FLOAT(10,3) its decimals") << "FLOAT(10,3)"
                                              << "0.001" << real << QByteArray("0.001");
    QTest::newRow("DOUBLE(10,2) its decimals") << "DOUBLE(10,2)"
                                               << "2.5" << real << QByteArray("2.5");
    QTest::newRow("DOUBLE small") << "DOUBLE"
                                  << "0.00001" << real << QByteArray("1E-5");
    QTest::newRow("DOUBLE 16 digits")
        << "DOUBLE"
        << "1234567890123456" << real << QByteArray("1.23456789012346E15");
    QTest::newRow("BIT(1)") << "BIT(1)"
                            << "b'1'" << natural << QByteArray("1");
    QTest::newRow("BIT(10)") << "BIT(10)"
                             << "b'1000000001'" << natural << QByteArray("513");
    QTest::newRow("BIT(64) all ones")
        << "BIT(64)"
        << "0xFFFFFFFFFFFFFFFF" << natural << QByteArray("18446744073709551615");
    QTest::newRow("YEAR") << "YEAR"
                          << "2024" << integer << QByteArray("2024");
    QTest::newRow("DATE") << "DATE"
                          << "'2024-03-05'" << int(FieldKind::Date) << QByteArray("3/5/24");
    QTest::newRow("zero DATE as sent")
        << "DATE"
        << "'0000-00-00'" << int(FieldKind::Date) << QByteArray("0000-00-00");
    QTest::newRow("DATE with zero day as sent")
        << "DATE"
        << "'2024-03-00'" << int(FieldKind::Date) << QByteArray("2024-03-00");
    QTest::newRow("TIME") << "TIME"
                          << "'13:04:05'" << int(FieldKind::Time) << QByteArray("1:04:05 PM");
    QTest::newRow("TIME(3) fraction dropped")
        << "TIME(3)"
        << "'00:04:05.678'" << int(FieldKind::Time) << QByteArray("12:04:05 AM");
    QTest::newRow("negative TIME as sent")
        << "TIME"
        << "'-01:02:03'" << int(FieldKind::Time) << QByteArray("-01:02:03");
    QTest::newRow("TIME over 24 hours as sent")
        << "TIME"
        << "'838:59:59'" << int(FieldKind::Time) << QByteArray("838:59:59");
    QTest::newRow("DATETIME midnight")
        << "DATETIME"
        << "'2024-03-05 00:00:00'" << int(FieldKind::DateTime) << QByteArray("3/5/24");
    QTest::newRow("DATETIME(6) fraction dropped")
        << "DATETIME(6)"
        << "'2024-03-05 13:04:05.123456'" << int(FieldKind::DateTime)
        << QByteArray("3/5/24 1:04:05 PM");
    QTest::newRow("zero DATETIME as sent")
        << "DATETIME"
        << "'0000-00-00 00:00:00'" << int(FieldKind::DateTime) << QByteArray("0000-00-00 00:00:00");
    QTest::newRow("TIMESTAMP in session zone")
        << "TIMESTAMP NULL"
        << "'2024-03-05 23:30:00'" << int(FieldKind::DateTime) << QByteArray("3/5/24 11:30:00 PM");
    QTest::newRow("CHAR loses trailing blanks") << "CHAR(5)"
                                                << "'ab  '" << text << QByteArray("ab");
    QTest::newRow("VARCHAR UTF-8") << "VARCHAR(20)"
                                   << "'Zoë ✓'" << text << QByteArray("Zoë ✓");
    QTest::newRow("TEXT with quote, newline, backslash")
        << "TEXT"
        << "'say \"hi\"\\n\\\\'" << text << QByteArray("say \"hi\"\n\\");
    QTest::newRow("ENUM") << "ENUM('small','large')"
                          << "'large'" << text << QByteArray("large");
    QTest::newRow("SET in declared order") << "SET('a','b','c')"
                                           << "'c,a'" << text << QByteArray("a,c");
    QTest::newRow("JSON as stored")
        << "JSON"
        << "'{\"a\": [1, true]}'" << text << QByteArray("{\"a\": [1, true]}");
    QTest::newRow("INET6") << "INET6"
                           << "'::1'" << text << QByteArray("::1");
    QTest::newRow("BINARY with NUL and high byte") << "BINARY(3)"
                                                   << "0x00FF41" << binary
                                                   << QByteArray("\0\xff"
                                                                 "A",
                                                                 3);
    QTest::newRow("empty VARBINARY") << "VARBINARY(4)"
                                     << "''" << binary << QByteArray("");
    QTest::newRow("BLOB") << "BLOB"
                          << "0x0A22" << binary << QByteArray("\n\"");
    QTest::newRow("TEXT of a binary charset") << "VARCHAR(4) CHARACTER SET binary"
                                              << "'ab'" << binary << QByteArray("ab");
    QTest::newRow("NULL INT") << "INT"
                              << "NULL" << integer << QByteArray("");
}

void TestMariaDataset::cellText()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    // The session's zone and mode are part of the statement, as a user would
    // set them; zero dates need a mode that lets them in.
    TestDataset &dataset = open("SET time_zone = '+00:00', sql_mode = '';\n"
                                 "CREATE TEMPORARY TABLE t (v " +
                                 type.toStdString() +
                                 ");\n"
                                 "INSERT INTO t VALUES (" +
                                 value.toStdString() + ");\nSELECT v FROM t");
    QCOMPARE(dataset.fieldCount(), 1);
    QCOMPARE(int(dataset.fieldKind(0)), kind);
    QCOMPARE(dataset.recordCount(), 1);
    QVERIFY2(testsupport::cellText(dataset, 0) == expected, testsupport::cellText(dataset, 0).toHex().constData());
}

void TestMariaDataset::statements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("fields");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<QByteArray>("firstCell");

    QTest::newRow("earlier statements take effect")
        << "CREATE TEMPORARY TABLE t (x INT); INSERT INTO t VALUES (1), (2);\n"
           "SELECT x FROM t ORDER BY x"
        << 1 << qint64(2) << QByteArray("1");
    QTest::newRow("SHOW") << "SHOW VARIABLES LIKE 'sql\\_safe\\_updates'" << 2 << qint64(1)
                          << QByteArray("sql_safe_updates");
    QTest::newRow("duplicate column names")
        << "SELECT n, n FROM numbers WHERE n <= 3 ORDER BY n" << 2 << qint64(3) << QByteArray("1");
    QTest::newRow("no result set")
        << "CREATE TEMPORARY TABLE t (x INT)" << 0 << qint64(0) << QByteArray();
    QTest::newRow("empty result keeps its fields")
        << "SELECT n, n * 2 AS twice FROM numbers WHERE n < 0" << 2 << qint64(0) << QByteArray();
    QTest::newRow("trailing comments and semicolons")
        << "SELECT 'a;b' AS v -- the value\n;; # done" << 1 << qint64(1) << QByteArray("a;b");
    QTest::newRow("CTE") << "WITH s AS (SELECT n FROM numbers WHERE n > 24990) SELECT n FROM s "
                            "ORDER BY n"
                         << 1 << qint64(10) << QByteArray("24991");
    // Fault: a compound statement was cut at its first semicolon (a syntax error).
    QTest::newRow("procedure with a BEGIN ... END body, then CALL")
        << "CREATE OR REPLACE PROCEDURE two() BEGIN DECLARE x INT DEFAULT 1; SET x = x + 1; "
           "SELECT x AS two; END; CALL two()"
        << 1 << qint64(1) << QByteArray("2");
    QTest::newRow("BEGIN NOT ATOMIC with a loop and an IF")
        << "CREATE TEMPORARY TABLE t (x INT);\n"
           "BEGIN NOT ATOMIC\n  DECLARE i INT DEFAULT 0;\n"
           "  WHILE i < 3 DO SET i = i + 1; INSERT INTO t VALUES (i); END WHILE;\n"
           "  IF (SELECT COUNT(*) FROM t) = 3 THEN INSERT INTO t VALUES (IF(i = 3, 10, 0)); END "
           "IF;\n"
           "END;\nSELECT SUM(x) FROM t"
        << 1 << qint64(1) << QByteArray("16");
    QTest::newRow("trigger with IF in its body")
        << "CREATE OR REPLACE TABLE trig_t (x INT);\n"
           "CREATE TRIGGER trig_t_bi BEFORE INSERT ON trig_t FOR EACH ROW\n"
           "BEGIN\n  IF NEW.x < 0 THEN SET NEW.x = 0; END IF;\n  SET NEW.x = NEW.x + 1;\nEND;\n"
           "INSERT INTO trig_t VALUES (-5);\nSELECT x FROM trig_t"
        << 1 << qint64(1) << QByteArray("1");
    QTest::newRow("script of the mariadb client, DELIMITER lines and all")
        << "DELIMITER //\nCREATE OR REPLACE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC\n"
           "BEGIN\n  RETURN x * 2;\nEND //\nDELIMITER ;\nSELECT twice(21) AS v;\n"
        << 1 << qint64(1) << QByteArray("42");
    QTest::newRow("transaction statements still apart")
        << "BEGIN; CREATE TEMPORARY TABLE t (x INT); INSERT INTO t VALUES (5); COMMIT; "
           "SELECT x FROM t"
        << 1 << qint64(1) << QByteArray("5");
}

void TestMariaDataset::statements()
{
    QFETCH(QString, statement);
    QFETCH(int, fields);
    QFETCH(qint64, records);
    QFETCH(QByteArray, firstCell);
    TestDataset &dataset = open(statement.toStdString());
    QCOMPARE(dataset.fieldCount(), fields);
    QCOMPARE(dataset.recordCount(), records);
    dataset.first();
    QCOMPARE(dataset.eof(), records == 0);
    if (records > 0)
        QCOMPARE(testsupport::cellText(dataset, 0), firstCell);
    qint64 seen = 0;
    for (dataset.first(); !dataset.eof(); dataset.next())
        ++seen;
    QCOMPARE(seen, records);
}

// A statement that writes cannot run in the read-only snapshot: it runs once,
// outside, and its result is still read.
void TestMariaDataset::statementThatWritesRunsOnce()
{
    QVERIFY(mariatest::runSql(m_server, "DROP TABLE IF EXISTS runs; CREATE TABLE runs (n INT)"));
    TestDataset &dataset = open("INSERT INTO runs VALUES (7) RETURNING n * 2 AS twice");
    QCOMPARE(dataset.fieldCount(), 1);
    QCOMPARE(dataset.recordCount(), 1);
    QCOMPARE(testsupport::cellText(dataset, 0), QByteArray("14"));
    dataset.commit();
    open("SELECT COUNT(*) FROM runs");
    QVERIFY2(testsupport::cellText(m_dataset, 0) == "1", "the INSERT ran more than once, or not at all");
}

void TestMariaDataset::textIsOneTransaction_data()
{
    testsupport::addTextTransactionRows();
    QTest::newRow("a last statement the server cannot count")
        << "INSERT INTO w VALUES (1); SHOW TABLES LIKE 'w'" << false << QStringList{"1"};
    QTest::newRow("a last statement that writes and returns rows")
        << "INSERT INTO w VALUES (1); INSERT INTO w VALUES (2) RETURNING x" << false
        << QStringList{"1", "2"};
    QTest::newRow("a block's statements all run")
        << "INSERT INTO w VALUES (1); BEGIN NOT ATOMIC INSERT INTO w VALUES (2); "
           "INSERT INTO w VALUES (3); END; SELECT x FROM w ORDER BY x"
        << false << QStringList{"1", "2", "3"};
    // BEGIN NOT ATOMIC opens a block, not a transaction: what ran before it
    // is undone with the rest when a later statement fails.
    QTest::newRow("a block is part of the one transaction")
        << "INSERT INTO w VALUES (1); BEGIN NOT ATOMIC INSERT INTO w VALUES (2); END; "
           "SELECT * FROM nope"
        << true << QStringList{};
}

void TestMariaDataset::textIsOneTransaction()
{
    QFETCH(QString, statement);
    QFETCH(bool, fails);
    QFETCH(QStringList, kept);
    QVERIFY(mariatest::runSql(m_server, "DROP TABLE IF EXISTS w;"
                                        "CREATE TABLE w (x INT PRIMARY KEY) ENGINE=InnoDB"));
    // The result's snapshot holds a lock on w until it is closed.
    auto closeResult = qScopeGuard([this] { m_dataset.disconnect(); });
    QString failure;
    try {
        open(statement.toStdString());
        m_dataset.commit(); // the result was taken: what the text did is kept
    } catch (const QueryError &error) {
        failure = QString::fromUtf8(error.what());
    }
    QVERIFY2(failure.isEmpty() != fails, qPrintable(failure));
    TestDataset &dataset = open("SELECT x FROM w ORDER BY x");
    QCOMPARE(testsupport::firstFieldValues(dataset), kept);
}

void TestMariaDataset::failures_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");

    mariatest::Server server = mariatest::fixtureServer();
    QString good = QString::fromStdString(mariatest::database(server));
    QTest::newRow("missing table") << good << "SELECT * FROM nope"
                                   << "Table 'zarno_test.nope' doesn't exist";
    QTest::newRow("second of three statements fails")
        << good << "SELECT 1;\nSELECT * FROM nope WHERE x = 1;\nSELECT 2"
        << "Table 'zarno_test.nope' doesn't exist (statement 2: SELECT * FROM nope WHERE x = 1)";
    QTest::newRow("fails while rows are read")
        << good
        << "SELECT (SELECT n FROM numbers WHERE n <= 2 AND t.n > 20000) AS v FROM numbers t "
           "ORDER BY t.n"
        << "Subquery returns more than 1 row";
    QTest::newRow("only comments") << good << "-- nothing\n;"
                                   << "The statement is empty";
    QTest::newRow("unreachable server")
        << QStringLiteral("mariadb://u@127.0.0.1:%1/x?connect-timeout=5").arg(loopback::closedPort())
        << "SELECT 1"
        << "Can't connect to server on '127.0.0.1'";
    QTest::newRow("port out of range") << "mariadb://u:secret@127.0.0.1:99999/x"
                                       << "SELECT 1"
                                       << "the port must be a number from 1 to 65535";
    QTest::newRow("unknown option") << good + "?colour=blue"
                                    << "SELECT 1"
                                    << "Unknown option 'colour' in the database address";
}

// A failure surfaces as QueryError with the server's words, whether it comes
// while connecting, running or reading, and never shows a password.
void TestMariaDataset::failures()
{
    QFETCH(QString, database);
    QFETCH(QString, statement);
    QFETCH(QString, message);
    TestDataset dataset;
    dataset.setDatabase(database.toStdString());
    dataset.setStatement(statement.toStdString());
    try {
        dataset.open();
        dataset.recordCount();
        for (dataset.first(); !dataset.eof(); dataset.next())
            dataset.cell(0);
        QFAIL("no QueryError");
    } catch (const QueryError &error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        QVERIFY2(!QString::fromUtf8(error.what()).contains(m_server.password), "password shown");
        QVERIFY2(!QString::fromUtf8(error.what()).contains(u"secret"), "password shown");
    }
}

void TestMariaDataset::streamsShareOneSnapshot_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("floats"); // field 1 is a FLOAT of n * 100 + 1
    QTest::newRow("integers") << "SELECT n FROM growing ORDER BY n" << false;
    // Seven digits, which the text protocol would round to six.
    QTest::newRow("with a FLOAT")
        << "SELECT n, CAST(n * 100 + 1 AS FLOAT) AS f FROM growing ORDER BY n" << true;
}

// The count, the rows and a clone's rows all come from the snapshot taken
// when the statement ran, whatever others commit meanwhile, and the two
// cursors can take turns on the one connection.
void TestMariaDataset::streamsShareOneSnapshot()
{
    QFETCH(QString, statement);
    QFETCH(bool, floats);
    m_dataset.disconnect(); // the row before holds the table in its snapshot
    QVERIFY(mariatest::runSql(m_server, "DROP TABLE IF EXISTS growing;"
                                        "CREATE TABLE growing (n INT PRIMARY KEY) "
                                        "AS SELECT n FROM numbers"));
    TestDataset &dataset = open(statement.toStdString());
    QVERIFY(mariatest::runSql(m_server, "INSERT INTO growing SELECT seq FROM seq_25001_to_26000;"
                                        "DELETE FROM growing WHERE n = 5"));
    std::unique_ptr<Cursor> clone = dataset.cloneCursor();
    QCOMPARE(clone->cell(0).integer, qint64(1));
    QCOMPARE(dataset.recordCount(), qint64(25000));

    qint64 seen = 0;
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        ++seen;
        QCOMPARE(dataset.cell(0).integer, seen);
        if (floats)
            QCOMPARE(dataset.cell(1).real, double(seen * 100 + 1));
        if (seen % 7000 == 0) { // the clone moves between the reads
            clone->next();
            QCOMPARE(clone->cell(0).integer, seen / 7000 + 1);
        }
    }
    QCOMPARE(seen, qint64(25000));
    QCOMPARE(clone->recordCount(), qint64(25000));

    dataset.first(); // back to the start after the rows were read
    QVERIFY(!dataset.eof());
    QCOMPARE(dataset.cell(0).integer, qint64(1));
    clone.reset();
    dataset.next();
    QCOMPARE(dataset.cell(0).integer, qint64(2));
}

void TestMariaDataset::closeInTheMiddle_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("integers") << "SELECT seq AS a, CAST(seq AS SIGNED) AS b "
                                      "FROM seq_1_to_3000000";
    QTest::newRow("with a FLOAT")
        << "SELECT seq AS a, CAST(seq AS SIGNED) AS b, CAST(seq AS FLOAT) AS f "
           "FROM seq_1_to_3000000";
}

// Closing a result whose rows are still streaming drops the connection
// instead of reading the rest; a clone going away first leaves its stream to
// the next reader.
void TestMariaDataset::closeInTheMiddle()
{
    QFETCH(QString, statement);
    TestDataset &dataset = open(statement.toStdString());
    std::unique_ptr<Cursor> clone = dataset.cloneCursor();
    clone->next();
    QCOMPARE(clone->cell(1).integer, qint64(2));
    clone.reset();
    dataset.next();
    QCOMPARE(dataset.cell(1).integer, qint64(2));
    dataset.close();
    QCOMPARE(testsupport::cellText(open("SELECT 'again'"), 0), QByteArray("again"));
}

void TestMariaDataset::login_data()
{
    QTest::addColumn<bool>("havePrompt");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<QString>("message"); // empty: the login succeeds

    QTest::newRow("right password") << true << true << true << QString();
    QTest::newRow("wrong password")
        << true << true << false << "Access denied for user 'zarno_test'";
    QTest::newRow("cancelled") << true << false << false << "(using password: NO)";
    QTest::newRow("no one to ask") << false << false << false << "(using password: NO)";
}

// The address names no password: the prompt is asked once, sees the address
// and the user, and its answer is used for the second attempt.
void TestMariaDataset::login()
{
    QFETCH(bool, havePrompt);
    QFETCH(bool, answers);
    QFETCH(bool, rightPassword);
    QFETCH(QString, message);
    FakePrompt prompt;
    if (answers)
        prompt.answer = Login{m_server.user.toStdString(),
                              rightPassword ? m_server.password.toStdString() : "not-it"};
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(m_server, false));
    dataset.setStatement("SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)");
    dataset.setLoginPrompt(havePrompt ? &prompt : nullptr);
    try {
        dataset.open();
        QVERIFY2(message.isEmpty(), "the login should have failed");
        QCOMPARE(testsupport::cellText(dataset, 0), m_server.user.toUtf8());
    } catch (const QueryError &error) {
        QVERIFY2(!message.isEmpty() && QString::fromUtf8(error.what()).contains(message),
                 qPrintable(QStringLiteral("[%1]").arg(QString::fromUtf8(error.what()))));
    }
    QCOMPARE(prompt.asked, havePrompt ? 1 : 0);
    if (havePrompt) {
        QCOMPARE(prompt.database, mariatest::database(m_server, false));
        QCOMPARE(prompt.user, m_server.user.toStdString());
    }
}

// A password in the address is the user's answer already: no prompt.
void TestMariaDataset::wrongPasswordInString()
{
    FakePrompt prompt;
    TestDataset dataset;
    std::string database = mariatest::database(m_server, false);
    database.insert(database.find('@'), ":not-it");
    dataset.setDatabase(database);
    dataset.setStatement("SELECT 1");
    dataset.setLoginPrompt(&prompt);
    try {
        dataset.open();
        QFAIL("a wrong password was accepted");
    } catch (const QueryError &error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(u"(using password: YES)"), error.what());
    }
    QCOMPARE(prompt.asked, 0);
}

void TestMariaDataset::passwordFromOptionFile_data()
{
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("right password") << true;
    QTest::newRow("wrong password is not asked again") << false;
}

// The [client] group of ~/.my.cnf applies as for the command-line client: an
// address with neither user nor password connects without asking, and a
// password from the file that the server refuses is the user's answer
// already.
void TestMariaDataset::passwordFromOptionFile()
{
    QFETCH(bool, rightPassword);
    QFile options(m_home.filePath(QStringLiteral(".my.cnf")));
    QVERIFY2(options.open(QIODevice::WriteOnly), qPrintable(options.errorString()));
    options.write(QStringLiteral("[client]\nuser=%1\npassword=%2\n")
                      .arg(m_server.user, rightPassword ? m_server.password : QStringLiteral("no"))
                      .toUtf8());
    options.close();
    auto removeOptions = qScopeGuard([&] { options.remove(); });

    FakePrompt prompt;
    TestDataset dataset;
    dataset.setDatabase(QStringLiteral("mysql://%1:%2/%3")
                            .arg(m_server.host, m_server.port, m_server.dbname)
                            .toStdString());
    dataset.setStatement("SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', 1)");
    dataset.setLoginPrompt(&prompt);
    try {
        dataset.open();
        QVERIFY2(rightPassword, "a wrong password was accepted");
        QCOMPARE(testsupport::cellText(dataset, 0), m_server.user.toUtf8());
    } catch (const QueryError &error) {
        QVERIFY2(!rightPassword, error.what());
        QVERIFY2(QString::fromUtf8(error.what()).contains(u"(using password: YES)"), error.what());
    }
    QCOMPARE(prompt.asked, 0);
}

void TestMariaDataset::schemaBesideAStream_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("text protocol") << "SELECT n FROM numbers ORDER BY n";
    QTest::newRow("binary protocol, for a FLOAT")
        << "SELECT n, CAST(n AS FLOAT) AS f FROM numbers ORDER BY n";
}

// The schema panel's reading: names are quoted with backticks (a double quote
// makes a string here), and reading takes the connection from a result that
// is streaming without losing the result's rows.
void TestMariaDataset::schemaBesideAStream()
{
    QFETCH(QString, statement);
    QVERIFY(mariatest::runSql(m_server,
                              "DROP TABLE IF EXISTS `Price List`;"
                              "CREATE TABLE `Price List` (sku VARCHAR(8), price DECIMAL(6,2))"));
    TestDataset &dataset = open(statement.toStdString());
    QCOMPARE(dataset.cell(0).integer, 1);
    dataset.next();
    const std::vector<SchemaTable> tables = dataset.readSchema();
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [](const SchemaTable &t) { return t.name == "Price List"; });
    QVERIFY2(table != tables.end(), "the table is not listed");
    QCOMPARE(QString::fromStdString(qualifiedName(*table)), "`Price List`");
    QCOMPARE(table->columns.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(table->columns[1].type), "decimal(6,2)");
    // The result goes on where it stood.
    QCOMPARE(dataset.cell(0).integer, 2);
    dataset.next();
    QCOMPARE(dataset.cell(0).integer, 3);
}

// Regression: the user part ended at the last '@', so the socket path's '@'
// made "b.sock" the host. Every character of the password is percent-encoded,
// so each one is decoded on the way to the server.
void TestMariaDataset::atSignInSocketPath()
{
    QVERIFY2(!m_server.socket.isEmpty(), "the fixture names no socket");
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("a@b.sock"));
    QVERIFY(QFile::link(m_server.socket, socket));
    QString password;
    for (char byte : m_server.password.toUtf8())
        password += QStringLiteral("%%1").arg(int(static_cast<unsigned char>(byte)), 2, 16,
                                              QLatin1Char('0'));
    TestDataset dataset;
    dataset.setDatabase(QStringLiteral("mariadb://%1:%2@localhost/%3?socket=%4")
                            .arg(m_server.user, password, m_server.dbname, socket)
                            .toStdString());
    dataset.setStatement("SELECT SUBSTRING_INDEX(CURRENT_USER(), '@', -1)");
    dataset.open();
    QCOMPARE(testsupport::cellText(dataset, 0), QByteArray("localhost"));
}

QTEST_GUILESS_MAIN(TestMariaDataset)
#include "tst_mariadataset.moc"
