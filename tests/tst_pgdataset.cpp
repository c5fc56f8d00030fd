// The PostgreSQL engine against a real server: the server's types as cell
// text, statement runs and their failures, batched reading with one snapshot,
// and logging in.
#include "fakeprompt.h"
#include "loopbackservers.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include "query/postgres/pgplainscan.h"
#include "testdataset.h"
#include "query/queryerror.h"
#include "query/schema.h"

#include <QtTest>

class TestPgDataset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cellText_data();
    void cellText();
    void statements_data();
    void statements();
    void textIsOneTransaction_data();
    void textIsOneTransaction();
    void failures_data();
    void failures();
    void batchesShareOneSnapshot();
    void volatileStatementCountsWhatItReturns_data();
    void volatileStatementCountsWhatItReturns();
    void statementRunsOnce();
    void plainScans_data();
    void plainScans();
    void login_data();
    void login();
    void wrongPasswordInString();
    void loginOncePerDatabase();
    void schema();
    void errorOffset_data();
    void errorOffset();

private:
    TestDataset &open(const std::string &statement);

    pgtest::Server m_server;
    TestDataset m_dataset;
};

void TestPgDataset::initTestCase()
{
    pgtest::isolateFromUserSettings();
    m_server = pgtest::fixtureServer();
    QVERIFY2(m_server.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    QVERIFY(pgtest::runSql(m_server, "DROP TABLE IF EXISTS numbers;"
                                     "CREATE TABLE numbers (n int PRIMARY KEY);"
                                     "INSERT INTO numbers SELECT generate_series(1, 25000)"));
}

TestDataset &TestPgDataset::open(const std::string &statement)
{
    // Each row on a session of its own: the dataset keeps a server's
    // connection, and with it the temporary tables of the row before.
    m_dataset.disconnect();
    m_dataset.setLoginPrompt(nullptr);
    m_dataset.setDatabase(pgtest::database(m_server));
    m_dataset.setStatement(statement);
    m_dataset.open();
    return m_dataset;
}

void TestPgDataset::cellText_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    const int integer = int(FieldKind::Integer), real = int(FieldKind::Float),
              decimal = int(FieldKind::Decimal), text = int(FieldKind::Text);

    QTest::newRow("int2 minimum") << "(-32768)::int2" << integer << QByteArray("-32768");
    QTest::newRow("int4") << "2147483647::int4" << integer << QByteArray("2147483647");
    QTest::newRow("int8 maximum") << "9223372036854775807::int8" << integer
                                  << QByteArray("9223372036854775807");
    QTest::newRow("oid above int4") << "4294967295::oid" << integer << QByteArray("4294967295");
    QTest::newRow("float8 fraction") << "2.50::float8" << real << QByteArray("2.5");
    QTest::newRow("float8 small") << "0.00001::float8" << real << QByteArray("1E-5");
    QTest::newRow("float8 16 digits")
        << "1234567890123456::float8" << real << QByteArray("1.23456789012346E15");
    QTest::newRow("float4 one tenth") << "0.1::float4" << real << QByteArray("0.1");
    QTest::newRow("float8 NaN") << "'NaN'::float8" << real << QByteArray("NAN");
    QTest::newRow("float8 -Infinity") << "'-Infinity'::float8" << real << QByteArray("INF");
    QTest::newRow("numeric trailing zero") << "12.50::numeric" << decimal << QByteArray("12.5");
    QTest::newRow("numeric whole") << "100.00::numeric(8,2)" << decimal << QByteArray("100");
    QTest::newRow("numeric every digit kept")
        << "(-1.234560)::numeric" << decimal << QByteArray("-1.23456");
    QTest::newRow("numeric NaN") << "'NaN'::numeric" << decimal << QByteArray("NaN");
    QTest::newRow("money grouped")
        << "1234567.5::money" << int(FieldKind::Money) << QByteArray("1234567.5");
    QTest::newRow("money negative") << "(-3)::money" << int(FieldKind::Money) << QByteArray("-3");
    QTest::newRow("bool true") << "true" << int(FieldKind::Boolean) << QByteArray("True");
    QTest::newRow("bool false") << "false" << int(FieldKind::Boolean) << QByteArray("False");
    QTest::newRow("date") << "'2024-03-05'::date" << int(FieldKind::Date) << QByteArray("3/5/24");
    QTest::newRow("date infinity")
        << "'infinity'::date" << int(FieldKind::Date) << QByteArray("infinity");
    QTest::newRow("time with fraction")
        << "'13:04:05.678'::time" << int(FieldKind::Time) << QByteArray("1:04:05 PM");
    QTest::newRow("timestamp midnight")
        << "'2024-03-05 00:00:00'::timestamp" << int(FieldKind::DateTime) << QByteArray("3/5/24");
    QTest::newRow("timestamp afternoon")
        << "'2024-03-05 13:04:05.5'::timestamp" << int(FieldKind::DateTime)
        << QByteArray("3/5/24 1:04:05 PM");
    QTest::newRow("timestamptz in session zone")
        << "'2024-03-05 23:30:00-02'::timestamptz" << int(FieldKind::DateTime)
        << QByteArray("3/6/24 1:30:00 AM");
    QTest::newRow("timestamp BC") << "'0044-03-15 12:00:00 BC'::timestamp"
                                  << int(FieldKind::DateTime)
                                  << QByteArray("0044-03-15 12:00:00 BC");
    QTest::newRow("text with quote and newline")
        << "E'say \"hi\"\\n\\\\'::text" << text << QByteArray("say \"hi\"\n\\");
    QTest::newRow("char(n) keeps blanks") << "'ab'::char(5)" << text << QByteArray("ab   ");
    QTest::newRow("varchar UTF-8") << "'Zoë ✓'::varchar" << text << QByteArray("Zoë ✓");
    QTest::newRow("name") << "'pg_class'::name" << text << QByteArray("pg_class");
    QTest::newRow("jsonb") << "'{\"b\":1, \"a\":[true]}'::jsonb" << text
                           << QByteArray("{\"a\": [true], \"b\": 1}");
    QTest::newRow("uuid") << "'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'::uuid" << text
                          << QByteArray("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11");
    QTest::newRow("bytea with NUL and high byte") << "'\\x00ff41'::bytea" << int(FieldKind::Binary)
                                                  << QByteArray("\0\xff"
                                                                "A",
                                                                3);
    QTest::newRow("empty bytea") << "''::bytea" << int(FieldKind::Binary) << QByteArray("");
    QTest::newRow("interval as text")
        << "'1 day 02:00'::interval" << text << QByteArray("1 day 02:00:00");
    QTest::newRow("array as text") << "ARRAY[1,NULL]::int[]" << text << QByteArray("{1,NULL}");
    QTest::newRow("null integer") << "NULL::int" << integer << QByteArray("");
}

void TestPgDataset::cellText()
{
    QFETCH(QString, expression);
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    // The session's zone is part of the statement, as a user would set it.
    TestDataset &dataset =
        open("SET TimeZone TO 'UTC'; SELECT " + expression.toStdString() + " AS v");
    QCOMPARE(dataset.fieldCount(), 1);
    QCOMPARE(int(dataset.fieldKind(0)), kind);
    QCOMPARE(dataset.recordCount(), 1);
    QCOMPARE(testsupport::cellText(dataset, 0), expected);
}

void TestPgDataset::statements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("fields");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<QByteArray>("firstCell");

    QTest::newRow("earlier statements take effect")
        << "CREATE TEMP TABLE t (x int); INSERT INTO t VALUES (1), (2);\nSELECT x FROM t ORDER BY x"
        << 1 << qint64(2) << QByteArray("1");
    QTest::newRow("statement a cursor cannot hold")
        << "CREATE TEMP TABLE t (x int); INSERT INTO t VALUES (7) RETURNING x * 2 AS y" << 1
        << qint64(1) << QByteArray("14");
    QTest::newRow("SHOW") << "SET TimeZone TO 'UTC'; SHOW TimeZone" << 1 << qint64(1)
                          << QByteArray("UTC");
    QTest::newRow("no result set")
        << "CREATE TEMP TABLE t (x int)" << 0 << qint64(0) << QByteArray();
    QTest::newRow("empty result keeps its fields")
        << "SELECT n, n * 2 AS twice FROM numbers WHERE n < 0" << 2 << qint64(0) << QByteArray();
    QTest::newRow("trailing comment and semicolons")
        << "SELECT 'a;b' AS v -- the value\n;;" << 1 << qint64(1) << QByteArray("a;b");
    // Fault: "syntax error at end of input", the body cut at its first semicolon.
    QTest::newRow("function with a BEGIN ATOMIC body")
        << "CREATE FUNCTION pg_temp.two() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT "
           "2; "
           "END; SELECT pg_temp.two()"
        << 1 << qint64(1) << QByteArray("2");
    QTest::newRow("procedure with CASE in its body, then CALL")
        << "CREATE TEMP TABLE t (x int);\n"
           "CREATE PROCEDURE pg_temp.fill(n int) LANGUAGE sql\nBEGIN ATOMIC\n"
           "  INSERT INTO t VALUES (CASE WHEN n > 0 THEN n ELSE 0 END);\n"
           "  INSERT INTO t VALUES (n * 10);\nEND;\n"
           "CALL pg_temp.fill(2);\nSELECT sum(x) FROM t"
        << 1 << qint64(1) << QByteArray("22");
    QTest::newRow("transaction statements still apart")
        << "BEGIN; CREATE TEMP TABLE t (x int); INSERT INTO t VALUES (5); COMMIT; SELECT x FROM t"
        << 1 << qint64(1) << QByteArray("5");
}

void TestPgDataset::statements()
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
}

void TestPgDataset::textIsOneTransaction_data()
{
    testsupport::addTextTransactionRows();
    QTest::newRow("a query that fails on a row")
        << "INSERT INTO w VALUES (1); SELECT 1 / (x - 1) FROM w" << true << QStringList();
    QTest::newRow("VACUUM alone") << "VACUUM w" << false << QStringList();
    QTest::newRow("a routine's body runs whole")
        << "CREATE PROCEDURE pg_temp.p() LANGUAGE sql BEGIN ATOMIC INSERT INTO w VALUES (1); "
           "INSERT INTO w VALUES (2); END; CALL pg_temp.p(); SELECT x FROM w ORDER BY x"
        << false << QStringList{"1", "2"};
    QTest::newRow("a failure after a routine's body undoes it")
        << "CREATE PROCEDURE pg_temp.p() LANGUAGE sql BEGIN ATOMIC INSERT INTO w VALUES (1); "
           "INSERT INTO w VALUES (2); END; CALL pg_temp.p(); SELECT * FROM no_such_table"
        << true << QStringList();
}

void TestPgDataset::textIsOneTransaction()
{
    QFETCH(QString, statement);
    QFETCH(bool, fails);
    QFETCH(QStringList, kept);
    // A schema of its own, so that no other test's w gets in the way.
    QVERIFY(pgtest::runSql(m_server, "DROP SCHEMA IF EXISTS text_transaction CASCADE; "
                                     "CREATE SCHEMA text_transaction; "
                                     "CREATE TABLE text_transaction.w (x int PRIMARY KEY)"));
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server) + " options='-c search_path=text_transaction'");
    dataset.setStatement(statement.toStdString());
    QString failure;
    try {
        dataset.open();
    } catch (const QueryError &error) {
        failure = QString::fromUtf8(error.what());
    }
    QVERIFY2(failure.isEmpty() != fails, qPrintable(failure));
    if (failure.isEmpty())
        dataset.commit(); // the result was taken: what the text did is kept
    dataset.close();
    dataset.setStatement("SELECT x FROM w ORDER BY x");
    dataset.open();
    QCOMPARE(testsupport::firstFieldValues(dataset), kept);
}

void TestPgDataset::failures_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");

    pgtest::Server server = pgtest::fixtureServer();
    QString good = QString::fromStdString(pgtest::database(server));
    QTest::newRow("missing table") << good << "SELECT * FROM nope"
                                   << "relation \"nope\" does not exist";
    QTest::newRow("second of three statements fails")
        << good << "SELECT 1;\nSELECT * FROM nope WHERE x = 1;\nSELECT 2"
        << "relation \"nope\" does not exist (statement 2: SELECT * FROM nope WHERE x = 1)";
    QTest::newRow("fails while rows are read") << good << "SELECT 1 / (n - 20000) FROM numbers"
                                               << "division by zero";
    QTest::newRow("only comments") << good << "-- nothing\n;"
                                   << "The statement is empty";
    QTest::newRow("unreachable server")
        << QStringLiteral("host=127.0.0.1 port=%1 dbname=x connect_timeout=5").arg(loopback::closedPort())
        << "SELECT 1"
        << "Connection refused";
}

// A failure surfaces as QueryError with the server's words, whether it comes
// while connecting, running or reading.
void TestPgDataset::failures()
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
    }
}

// More rows than one batch: the count, the rows and a clone's rows all come
// from the snapshot taken when the statement ran, whatever others commit.
void TestPgDataset::batchesShareOneSnapshot()
{
    QVERIFY(pgtest::runSql(m_server, "DROP TABLE IF EXISTS growing;"
                                     "CREATE TABLE growing AS SELECT n FROM numbers"));
    TestDataset &dataset = open("SELECT n FROM growing ORDER BY n");
    QVERIFY(pgtest::runSql(m_server, "INSERT INTO growing SELECT generate_series(25001, 26000);"
                                     "DELETE FROM growing WHERE n = 5"));
    QCOMPARE(dataset.recordCount(), qint64(25000));
    std::unique_ptr<Cursor> clone = dataset.cloneCursor();

    qint64 seen = 0;
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        ++seen;
        QCOMPARE(dataset.cell(0).integer, seen);
        if (seen % 7000 == 0) { // the clone moves between the reads
            clone->next();
            QCOMPARE(clone->cell(0).integer, seen / 7000 + 1);
        }
    }
    QCOMPARE(seen, qint64(25000));
    QCOMPARE(clone->recordCount(), qint64(25000));

    dataset.first(); // back to the start after the first batch is gone
    QVERIFY(!dataset.eof());
    QCOMPARE(dataset.cell(0).integer, qint64(1));
    clone.reset();
    dataset.next();
    QCOMPARE(dataset.cell(0).integer, qint64(2));
}

void TestPgDataset::volatileStatementCountsWhatItReturns_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("random values") << "SELECT random() FROM generate_series(1, 1000)";
    QTest::newRow("random filter over several batches")
        << "SELECT g FROM generate_series(1, 100000) g WHERE random() < 0.5";
}

// Regression: the count ran the statement a second time, so a statement whose
// rows depend on random() counted one set of rows and wrote another.
void TestPgDataset::volatileStatementCountsWhatItReturns()
{
    QFETCH(QString, statement);
    QTemporaryDir dir;
    TestDataset &dataset = open(statement.toStdString());
    QByteArray file = testsupport::exportToFile(dataset, dir.filePath(QStringLiteral("v.js")));
    const qint64 records = dataset.recordCount();
    QVERIFY2(file.contains("Records: " + QByteArray::number(records) + " */"),
             file.left(300).constData());
    QCOMPARE(file.count("\r\nrecord0["), records);
}

// nextval() is the statement's visible side effect: after the count, a
// clone's reads and a whole export, the sequence has moved once per record.
void TestPgDataset::statementRunsOnce()
{
    QVERIFY(pgtest::runSql(m_server, "DROP SEQUENCE IF EXISTS runs; CREATE SEQUENCE runs"));
    QTemporaryDir dir;
    TestDataset &dataset =
        open("SELECT nextval('runs') AS n FROM generate_series(1, 30000) WHERE random() < 0.5");
    const qint64 records = dataset.recordCount();
    std::unique_ptr<Cursor> clone = dataset.cloneCursor();
    for (int i = 0; i < 15000 && !clone->eof(); ++i)
        clone->next();
    QByteArray file = testsupport::exportToFile(dataset, dir.filePath(QStringLiteral("n.js")));
    QVERIFY2(file.endsWith("record0[" + QByteArray::number(records - 1) + "] = \"" +
                           QByteArray::number(records) + "\"; \r\n"),
             file.right(100).constData());
    clone.reset();
    dataset.close();

    TestDataset sequence;
    sequence.setDatabase(pgtest::database(m_server));
    sequence.setStatement("SELECT last_value FROM runs");
    sequence.open();
    QVERIFY2(sequence.cell(0).integer == records,
             qPrintable(QStringLiteral("nextval ran %1 times for %2 records")
                            .arg(sequence.cell(0).integer)
                            .arg(records)));
}

void TestPgDataset::plainScans_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("plain");
    QTest::newRow("columns of one table") << "SELECT n FROM numbers" << true;
    QTest::newRow("in index order") << "SELECT n FROM numbers ORDER BY n" << true;
    QTest::newRow("volatile output") << "SELECT n, random() FROM numbers" << false;
    QTest::newRow("filter") << "SELECT n FROM numbers WHERE random() < 0.5" << false;
    QTest::newRow("computed output") << "SELECT n * 2 FROM numbers" << false;
    QTest::newRow("sort") << "SELECT n FROM numbers ORDER BY -n" << false;
    QTest::newRow("join") << "SELECT a.n FROM numbers a JOIN numbers b ON b.n = a.n + 1" << false;
    QTest::newRow("subquery in output")
        << "SELECT n, (SELECT nextval('runs')) FROM numbers" << false;
}

// Only a plain scan is read without keeping its rows on the server; anything
// that computes is kept, so that it runs once.
void TestPgDataset::plainScans()
{
    QFETCH(QString, statement);
    QFETCH(bool, plain);
    QVERIFY(pgtest::runSql(m_server, "CREATE SEQUENCE IF NOT EXISTS runs"));
    TestDataset &dataset = open("EXPLAIN (VERBOSE, FORMAT JSON) " + statement.toStdString());
    std::string_view plan = dataset.cell(0).bytes;
    QVERIFY2(isPlainPgScan(plan) == plain, std::string(plan).c_str());
}

void TestPgDataset::login_data()
{
    QTest::addColumn<bool>("havePrompt");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<QString>("message"); // empty: the login succeeds

    QTest::newRow("right password") << true << true << true << QString();
    QTest::newRow("wrong password")
        << true << true << false << "password authentication failed for user";
    QTest::newRow("cancelled") << true << false << false << "no password supplied";
    QTest::newRow("no one to ask") << false << false << false << "no password supplied";
}

// The string names no password: the prompt is asked once, sees no password,
// and its answer is used for the second attempt.
void TestPgDataset::login()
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
    dataset.setDatabase(pgtest::database(m_server, false));
    dataset.setStatement("SELECT current_user::text");
    dataset.setLoginPrompt(havePrompt ? &prompt : nullptr);
    try {
        dataset.open();
        QVERIFY2(message.isEmpty(), "the login should have failed");
        QCOMPARE(testsupport::cellText(dataset, 0), m_server.user.toUtf8());
    } catch (const QueryError &error) {
        QVERIFY2(!message.isEmpty() && QString::fromUtf8(error.what()).contains(message),
                 error.what());
        QVERIFY2(!QString::fromUtf8(error.what()).contains(m_server.password), "password shown");
    }
    QCOMPARE(prompt.asked, havePrompt ? 1 : 0);
    if (havePrompt) {
        QCOMPARE(prompt.database, pgtest::database(m_server, false));
        QCOMPARE(prompt.user, m_server.user.toStdString());
    }
}

// A password in the string is the user's answer already: no prompt.
void TestPgDataset::wrongPasswordInString()
{
    FakePrompt prompt;
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server, false) + " password=not-it");
    dataset.setStatement("SELECT 1");
    dataset.setLoginPrompt(&prompt);
    QVERIFY_THROWS_EXCEPTION(QueryError, dataset.open());
    QCOMPARE(prompt.asked, 0);
}

// The connection and its login are kept while the database string stays;
// another string, or a server that dropped the connection, asks again.
void TestPgDataset::loginOncePerDatabase()
{
    FakePrompt prompt;
    prompt.answer = Login{m_server.user.toStdString(), m_server.password.toStdString()};
    const std::string database = pgtest::database(m_server, false);
    TestDataset dataset;
    dataset.setLoginPrompt(&prompt);
    dataset.setDatabase(database);
    dataset.setStatement("SELECT pg_backend_pid()");
    dataset.open();
    const QByteArray backend = testsupport::cellText(dataset, 0);
    dataset.open();
    dataset.readSchema();
    QCOMPARE(testsupport::cellText(dataset, 0), backend);
    QVERIFY2(prompt.asked == 1, qPrintable(QString::number(prompt.asked)));

    dataset.setDatabase(database + " application_name=other");
    dataset.open();
    dataset.setDatabase(database);
    dataset.open();
    QVERIFY2(prompt.asked == 3, qPrintable(QString::number(prompt.asked)));

    // The server ends the session; the next run connects (and asks) again.
    QVERIFY(pgtest::runSql(m_server, "SELECT pg_terminate_backend(" +
                                         testsupport::cellText(dataset, 0).toStdString() + ")"));
    QTest::qWait(200);
    dataset.open();
    QVERIFY2(testsupport::cellText(dataset, 0) != backend, "the dropped session was used");
    QVERIFY2(prompt.asked == 4, qPrintable(QString::number(prompt.asked)));
}

void TestPgDataset::schema()
{
    QVERIFY(pgtest::runSql(
        m_server, "DROP SCHEMA IF EXISTS zarno_sales CASCADE;"
                  "CREATE SCHEMA zarno_sales;"
                  "CREATE TABLE zarno_sales.\"Order Lines\" ("
                  "  id integer, total numeric(8,2), note varchar(20));"
                  "CREATE OR REPLACE VIEW zarno_twice AS SELECT n * 2 AS m FROM numbers;"));
    TestDataset &dataset = open("SELECT n FROM numbers ORDER BY n LIMIT 1");
    QStringList listed;
    for (const SchemaTable &table : dataset.readSchema()) {
        // Other tests make tables of their own in the same database.
        if (table.name != "numbers" && table.name != "zarno_twice" && table.schema != "zarno_sales")
            continue;
        QStringList columns;
        for (const SchemaColumn &column : table.columns)
            columns << QString::fromStdString(column.name + " " + column.type);
        listed << QString::fromStdString(qualifiedName(table)) + (table.isView ? " view" : "") +
                      ": " + columns.join(", ");
    }
    const QStringList expected = {"numbers: n integer", "zarno_twice view: m integer",
                                  "zarno_sales.\"Order Lines\": id integer, total numeric(8,2), "
                                  "note character varying(20)"};
    QVERIFY2(listed == expected, qPrintable(listed.join("\n")));
    // The result read before the schema is still there.
    QCOMPARE(testsupport::cellText(dataset, 0), QByteArray("1"));
}

void TestPgDataset::errorOffset_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("offset"); // bytes into the whole text
    QTest::newRow("unknown column after a multi-byte character")
        << "SELECT 'caf\u00e9', nope FROM numbers" << 16;
    QTest::newRow("second statement") << "SELECT 1;\n  SELECT nope FROM numbers" << 19;
    QTest::newRow("no place given") << "SELECT 1 / 0" << -1;
}

void TestPgDataset::errorOffset()
{
    QFETCH(QString, statement);
    QFETCH(int, offset);
    try {
        open(statement.toStdString());
        QFAIL("the statement ran");
    } catch (const QueryError &error) {
        QVERIFY2(error.offset() == offset,
                 qPrintable(QStringLiteral("offset %1: %2").arg(error.offset()).arg(error.what())));
    }
}

QTEST_GUILESS_MAIN(TestPgDataset)
#include "tst_pgdataset.moc"
