// The query dataset over real SQLite files: opening, errors and where they
// are, kinds of field, exact counts, independent cursors, and the schema.
#include "export/celltext.h"
#include "query/connection.h"
#include "testdataset.h"
#include "query/queryerror.h"
#include "query/schema.h"
#include "testsupport.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Returns the message of the QueryError that open() throws, or an empty string when the dataset
// opens; exceptions of other types propagate.
QString openError(TestDataset &dataset)
{
    try {
        dataset.open();
    } catch (const QueryError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Rewinds with first() before reading, so two calls on one cursor read the same rows again, and
// the cursor is left at eof. Cells are formatted for English (United States), hence dates such as
// 2/29/24.
QStringList readColumn(Cursor &cursor, int field)
{
    CellFormat format(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList values;
    for (cursor.first(); !cursor.eof(); cursor.next()) {
        std::string text;
        format.append(text, cursor.cell(field));
        values << QString::fromStdString(text);
    }
    return values;
}

} // namespace

class TestSqliteDataset : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void closedDataset();
    void failures_data();
    void failures();
    void missingFileIsNotCreated();
    void demoIsReadOnly();
    void kinds_data();
    void kinds();
    void severalStatementsWithAttach();
    void textIsOneTransaction_data();
    void textIsOneTransaction();
    void countAgreesWithRecordsWhileOthersWrite();
    void countOfStatementsThatCannotBeWrapped();
    void writingStatementRunsOnce();
    void clonesAreIndependent();
    void volatileStatementCountsWhatItReturns_data();
    void volatileStatementCountsWhatItReturns();
    void keptRowsReadLikeTheStatement();
    void schemaListsAttachedDatabases();
    void errorOffset_data();
    void errorOffset();
    void attachingTextRunsTwice();

private:
    QString makeDb(const std::string &script);
    // Recreated by init() before every test function, so each test starts with an empty folder and
    // its own test.db.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSqliteDataset::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestSqliteDataset::makeDb(const std::string &script)
{
    // Every call uses the name test.db. An empty return means the script failed, which kinds()
    // checks.
    QString path = m_dir->filePath("test.db");
    if (!testsupport::makeSqliteFile(path, script))
        return {};
    return path;
}

void TestSqliteDataset::closedDataset()
{
    TestDataset dataset;
    // A closed dataset reports no fields rather than throwing, while recordCount() throws. The try
    // block below checks the message text, which QVERIFY_THROWS_EXCEPTION does not.
    QCOMPARE(dataset.fieldCount(), 0);
    QVERIFY_THROWS_EXCEPTION(QueryError, dataset.recordCount());
    try {
        dataset.recordCount();
    } catch (const QueryError &error) {
        QCOMPARE(QString(error.what()), "Cannot perform this operation on a closed dataset");
    }
    dataset.close(); // closing a closed dataset does nothing
    QVERIFY(!dataset.isOpen());
}

void TestSqliteDataset::failures_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("messageParts");

    // Each entry of messageParts must appear in the message. With several statements, the message
    // counts them from 1 and quotes the failing one, so the second of three is "statement 2".
    QTest::newRow("syntax error") << "SELEC 1" << QStringList{"syntax error"};
    QTest::newRow("missing table")
        << "SELECT * FROM nowhere" << QStringList{"no such table: nowhere"};
    QTest::newRow("second of three statements")
        << "CREATE TEMP TABLE a(x);\nSELECT * FROM missing;\nSELECT 1"
        << QStringList{"no such table: missing", "statement 2", "SELECT * FROM missing"};
    QTest::newRow("last statement")
        << "SELECT 1; SELECT * FROM gone" << QStringList{"no such table: gone", "statement 2"};
    // -9223372036854775807 - 1 is the smallest 64-bit integer, and its absolute value does not
    // fit, so the statement prepares and fails only while running.
    QTest::newRow("error while stepping")
        << "SELECT abs(-9223372036854775807 - 1)" << QStringList{"integer overflow"};
    // Text made only of a comment and a semicolon holds no statement, which is an error rather
    // than an empty result.
    QTest::newRow("empty") << "  -- nothing\n ; " << QStringList{"no SQL statement"};
    // Regression: a NUL in the statement looped forever.
    QTest::newRow("NUL before the statement")
        << QString::fromLatin1("\0SELECT 1", 9) << QStringList{"no SQL statement"};
}

void TestSqliteDataset::failures()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, messageParts);
    QString db = makeDb("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1);");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    dataset.setStatement(statement.toStdString());
    QString message = openError(dataset);
    for (const QString &part : messageParts)
        QVERIFY2(message.contains(part), qPrintable("message was: " + message));
    QVERIFY2(!dataset.isOpen(), "a failed open leaves the dataset closed");
    // recordCount() still throwing shows that the failed open left no half-open state behind.
    QVERIFY_THROWS_EXCEPTION(QueryError, dataset.recordCount());
}

void TestSqliteDataset::missingFileIsNotCreated()
{
    QString path = m_dir->filePath("typo.db");
    TestDataset dataset;
    dataset.setDatabase(path.toStdString());
    dataset.setStatement("SELECT 1");
    QString message = openError(dataset);
    // The message must carry the path as well as SQLite's text, so the user sees which file was
    // meant.
    QVERIFY2(message.contains("unable to open database file") && message.contains(path),
             qPrintable(message));
    QVERIFY2(!QFile::exists(path), "a mistyped name must not create an empty database");
}

void TestSqliteDataset::demoIsReadOnly()
{
    // No database is set, yet the statement finds a customers table of at least 100 rows. A DELETE
    // against it must fail with a read-only error.
    TestDataset dataset;
    dataset.setStatement("SELECT count(*) FROM customers");
    dataset.open();
    QCOMPARE(dataset.recordCount(), 1);
    QVERIFY(dataset.cell(0).integer >= 100);
    // open() is called again without close(), so reopening with a new statement must work on an
    // open dataset.
    dataset.setStatement("DELETE FROM customers");
    QVERIFY(openError(dataset).contains("readonly"));
}

// Each row stores one value in a column of the declared type and expects a field kind plus the
// text CellFormat gives it. The kind follows the declared type, not the stored value: an INTEGER
// column holding 1.5 is still Integer but prints 1.5.
void TestSqliteDataset::kinds_data()
{
    QTest::addColumn<QString>("declared"); // empty: the query is an expression
    QTest::addColumn<QString>("value");    // SQL literal
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");

    auto row = [](const char *name, const char *declared, const char *value, FieldKind kind,
                  QByteArray text) {
        QTest::newRow(name) << declared << value << int(kind) << text;
    };
    row("INTEGER", "INTEGER", "-42", FieldKind::Integer, "-42");
    row("BIGINT 64-bit", "BIGINT", "9223372036854775807", FieldKind::Integer,
        "9223372036854775807");
    row("SMALLINT", "SMALLINT", "7", FieldKind::Integer, "7");
    row("INTEGER holding a real", "INTEGER", "1.5", FieldKind::Integer, "1.5");
    row("REAL", "REAL", "2.50", FieldKind::Float, "2.5");
    // Float fields print with an upper-case E exponent, so 0.00001 becomes 1E-5 and 1e300 becomes
    // 1E300.
    row("DOUBLE small", "DOUBLE PRECISION", "0.00001", FieldKind::Float, "1E-5");
    row("FLOAT", "FLOAT", "1e300", FieldKind::Float, "1E300");
    row("DECIMAL stored as real", "DECIMAL(10,2)", "12.50", FieldKind::Decimal, "12.5");
    row("DECIMAL stored as integer", "DECIMAL(10,2)", "100.00", FieldKind::Decimal, "100");
    row("DECIMAL tenth", "NUMERIC(5,1)", "0.1", FieldKind::Decimal, "0.1");
    row("DECIMAL holding text", "DECIMAL(10,2)", "'n/a'", FieldKind::Decimal, "n/a");
    row("MONEY", "MONEY", "19.99", FieldKind::Money, "19.99");
    // Booleans print as True or False, and the stored text 'true' also counts as true.
    row("BOOLEAN true", "BOOLEAN", "1", FieldKind::Boolean, "True");
    row("BOOLEAN false", "BOOLEAN", "0", FieldKind::Boolean, "False");
    row("BOOLEAN as text", "BOOLEAN", "'true'", FieldKind::Boolean, "True");
    row("DATE", "DATE", "'2024-02-29'", FieldKind::Date, "2/29/24");
    // A date that fails to parse, whether no date at all or a day that does not exist such as
    // 2023-02-29, prints as stored rather than as an empty cell.
    row("DATE that is no date", "DATE", "'tomorrow'", FieldKind::Date, "tomorrow");
    row("DATE that does not exist", "DATE", "'2023-02-29'", FieldKind::Date, "2023-02-29");
    row("TIME", "TIME", "'13:05:09'", FieldKind::Time, "1:05:09 PM");
    // A date-time at midnight prints only the date. One with a T, fractional seconds and a Z zone
    // still parses.
    row("DATETIME at midnight", "DATETIME", "'2024-01-31 00:00:00'", FieldKind::DateTime,
        "1/31/24");
    row("TIMESTAMP with T, fraction and zone", "TIMESTAMP", "'2024-01-31T08:15:30.250Z'",
        FieldKind::DateTime, "1/31/24 8:15:30 AM");
    // Regression: infinities in a decimal column came out as "inf" and "-inf".
    row("DECIMAL infinity", "DECIMAL(10,2)", "1e999", FieldKind::Decimal, "INF");
    row("DECIMAL negative infinity", "DECIMAL(10,2)", "-1e999", FieldKind::Decimal, "INF");
    // Regression: loose times were taken for times and reformatted.
    row("TIME with a fraction of minutes", "TIME", "'12:34.5'", FieldKind::Time, "12:34.5");
    // Only well-formed times are reformatted: minutes with a fraction, second 60 and a 63-hour
    // zone are printed as stored, while a +0530 zone is accepted.
    row("TIME with second 60", "TIME", "'23:59:60'", FieldKind::Time, "23:59:60");
    row("TIME with a zone of 63 hours", "TIME", "'12:34:56+6330'", FieldKind::Time,
        "12:34:56+6330");
    row("TIME with a zone", "TIME", "'12:34:56+0530'", FieldKind::Time, "12:34:56 PM");
    row("TEXT with quote", "TEXT", "'a\"b'", FieldKind::Text, "a\"b");
    row("VARCHAR keeps blanks", "VARCHAR(10)", "' x '", FieldKind::Text, " x ");
    row("TEXT holding a number", "TEXT", "12", FieldKind::Text, "12");
    // The CLOB value contains a NUL, and the expected seven bytes show that the cell keeps the
    // text past it.
    row("CLOB", "CLOB", "'long' || char(0) || 'er'", FieldKind::Memo, QByteArray("long\0er", 7));
    row("BLOB", "BLOB", "x'00ff41'", FieldKind::Binary,
        QByteArray("\0\xff"
                   "A",
                   3));
    // Expressions have no declared type, so their kind is Variant whatever value they produce;
    // NULL prints as an empty string.
    row("expression integer", "", "1 + 1", FieldKind::Variant, "2");
    row("expression real", "", "3 / 2.0", FieldKind::Variant, "1.5");
    row("expression text", "", "'x' || 'y'", FieldKind::Variant, "xy");
    row("expression blob", "", "x'0a'", FieldKind::Variant, "\n");
    row("expression null", "", "NULL", FieldKind::Variant, "");
}

void TestSqliteDataset::kinds()
{
    QFETCH(QString, declared);
    QFETCH(QString, value);
    QFETCH(int, kind);
    QFETCH(QByteArray, text);

    QString db = makeDb("CREATE TABLE t(v " + declared.toStdString() + ");");
    QVERIFY(!db.isEmpty());
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    // Without a declared type, the value is selected as an expression. Otherwise it is inserted
    // and read back by a second statement in the same text, so the result comes from the last
    // statement.
    dataset.setStatement(declared.isEmpty() ? "SELECT " + value.toStdString() + " AS v"
                                            : "INSERT INTO t VALUES (" + value.toStdString() +
                                                  ");\nSELECT v FROM t");
    dataset.open();
    QCOMPARE(dataset.fieldCount(), 1);
    QCOMPARE(dataset.fieldName(0), std::string("v"));
    QCOMPARE(int(dataset.fieldKind(0)), kind);
    QCOMPARE(dataset.recordCount(), 1);
    std::string cellText;
    CellFormat(QLocale(QLocale::English, QLocale::UnitedStates)).append(cellText, dataset.cell(0));
    QCOMPARE(QByteArray::fromStdString(cellText), text);
}

void TestSqliteDataset::severalStatementsWithAttach()
{
    QString sales = m_dir->filePath("sales.db");
    QVERIFY(testsupport::makeSqliteFile(sales,
                                        "CREATE TABLE orders(id INTEGER, total DECIMAL(8,2));"
                                        "INSERT INTO orders VALUES (1, 9.5), (2, 20);"));
    QString main = makeDb("CREATE TABLE other(x);");
    TestDataset dataset;
    dataset.setDatabase(main.toStdString());
    QString statement =
        "ATTACH '" + sales +
        "' AS s;\n"
        "CREATE TEMP TABLE seen(id INTEGER); INSERT INTO seen SELECT id FROM s.orders;\n"
        "SELECT o.id, o.total FROM s.orders o JOIN seen USING (id) ORDER BY o.id;";
    dataset.setStatement(statement.toStdString());
    dataset.open();
    QCOMPARE(dataset.recordCount(), 2);
    // Column 1 is the DECIMAL total, printed without trailing zeros as 9.5 and 20.
    QCOMPARE(readColumn(dataset.cursor(), 1), (QStringList{"9.5", "20"}));
    // Running again on a fresh connection: the ATTACH does not collide.
    dataset.open();
    QCOMPARE(dataset.recordCount(), 2);
}

void TestSqliteDataset::textIsOneTransaction_data()
{
    // The data has columns statement, fails and kept, where kept lists the x values left in w
    // afterwards; an empty list means every change was undone.
    testsupport::addTextTransactionRows();
    // Regression: only a failure while preparing undid nothing; one on a row did too.
    QTest::newRow("a query that fails on a row")
        << "INSERT INTO w VALUES (1); SELECT json_extract('not json', '$')" << true
        << QStringList();
    // VACUUM cannot run inside a transaction, and this row expects the INSERT before it to stay
    // even though the text then fails.
    QTest::newRow("a statement that cannot run in a transaction")
        << "INSERT INTO w VALUES (1); VACUUM; SELECT * FROM no_such_table" << true
        << QStringList{"1"};
    QTest::newRow("VACUUM alone") << "VACUUM" << false << QStringList();
    // Bodies with semicolons stay SQLite's own to read, as they always were.
    QTest::newRow("a trigger's body runs whole")
        << "CREATE TEMP TRIGGER tr AFTER INSERT ON w BEGIN INSERT INTO w VALUES (NEW.x + 10); "
           "INSERT INTO w VALUES (NEW.x + 20); END; INSERT INTO w VALUES (1); SELECT x FROM w"
        << false << QStringList{"1", "11", "21"};
    // Inserting 1 fires the trigger, as in the row above where its two inserts add 11 and 21. Here
    // the later failure undoes the trigger's insert along with the one that fired it, leaving w
    // empty.
    QTest::newRow("a failure after a trigger undoes what it did")
        << "CREATE TEMP TRIGGER tr AFTER INSERT ON w BEGIN INSERT INTO w VALUES (NEW.x + 10); "
           "END; INSERT INTO w VALUES (1); SELECT * FROM no_such_table"
        << true << QStringList();
}

void TestSqliteDataset::textIsOneTransaction()
{
    QFETCH(QString, statement);
    QFETCH(bool, fails);
    QFETCH(QStringList, kept);
    const QString path = makeDb("CREATE TABLE w (x int PRIMARY KEY);");
    TestDataset dataset;
    dataset.setDatabase(path.toStdString());
    dataset.setStatement(statement.toStdString());
    const QString failure = openError(dataset);
    // Opening must succeed exactly when the row expects no failure; otherwise the message is
    // printed.
    QVERIFY2(failure.isEmpty() != fails, qPrintable(failure));
    if (failure.isEmpty())
        dataset.commit(); // the result was taken: what the text did is kept
    dataset.close();
    // The dataset is reopened with a fresh statement, so what it reads is what the first text left
    // in the file.
    dataset.setStatement("SELECT x FROM w ORDER BY x");
    dataset.open();
    QCOMPARE(testsupport::firstFieldValues(dataset), kept);
}

void TestSqliteDataset::countAgreesWithRecordsWhileOthersWrite()
{
    // WAL journal mode lets the separate writer below add rows while the dataset's result is open.
    // The recursive CTE fills t with 1 to 100.
    QString db = makeDb("PRAGMA journal_mode=WAL; CREATE TABLE t(x INTEGER);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100)"
                        " INSERT INTO t SELECT i FROM n;");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    dataset.setStatement("SELECT x FROM t");
    dataset.open();

    // Another program adds rows after the statement ran, before the count.
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(db.toUtf8().constData(), &writer), SQLITE_OK);
    QCOMPARE(
        sqlite3_exec(writer, "INSERT INTO t SELECT x + 1000 FROM t", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(writer);

    // The writer doubled t to 200 rows after open(). The count, the cursor and a clone must all
    // still see the 100 rows the statement produced.
    QCOMPARE(dataset.recordCount(), 100);
    QCOMPARE(readColumn(dataset.cursor(), 0).size(), 100);
    auto clone = dataset.cloneCursor();
    QCOMPARE(readColumn(*clone, 0).size(), 100);
}

void TestSqliteDataset::countOfStatementsThatCannotBeWrapped()
{
    QString db = makeDb("CREATE TABLE t(a INTEGER, b TEXT, c REAL);");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    dataset.setStatement("PRAGMA table_info(t)");
    dataset.open();
    QCOMPARE(dataset.recordCount(), 3);
    QCOMPARE(readColumn(dataset.cursor(), 1), (QStringList{"a", "b", "c"}));
}

void TestSqliteDataset::writingStatementRunsOnce()
{
    QString db = makeDb("CREATE TABLE t(id INTEGER PRIMARY KEY, x TEXT);");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    // INSERT with RETURNING changes the table as it runs. Counting and reading the rows twice must
    // not run it again, which the final count of 2 checks after commit.
    dataset.setStatement("INSERT INTO t(x) VALUES ('a'), ('b') RETURNING id, x");
    dataset.open();
    QCOMPARE(dataset.recordCount(), 2);
    QCOMPARE(readColumn(dataset.cursor(), 1), (QStringList{"a", "b"}));
    QCOMPARE(readColumn(dataset.cursor(), 1), (QStringList{"a", "b"}));
    dataset.commit();
    dataset.close();

    dataset.setStatement("SELECT count(*) FROM t");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 2);
}

void TestSqliteDataset::clonesAreIndependent()
{
    QString db = makeDb("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    dataset.setStatement("SELECT x FROM t ORDER BY x");
    dataset.open();
    // The cursor starts on the first row, so two next() calls leave it on x = 3.
    dataset.next();
    dataset.next();
    // A clone starts at the first row whatever the dataset's position, then moves on its own.
    auto clone = dataset.cloneCursor();
    QCOMPARE(clone->cell(0).integer, 1);
    QCOMPARE(dataset.cell(0).integer, 3);
    dataset.next();
    QVERIFY(dataset.eof());
    QVERIFY(!clone->eof());
    dataset.first();
    QCOMPARE(dataset.cell(0).integer, 1);
    dataset.close(); // the clone outlives the dataset's own cursor
    clone->next();
    QCOMPARE(clone->cell(0).integer, 2);
}

void TestSqliteDataset::volatileStatementCountsWhatItReturns_data()
{
    QTest::addColumn<QString>("statement");
    // The template counts from 1 to %1 with a recursive CTE. Because of random(), each run returns
    // different rows, so a count taken from a second run would disagree with the rows written.
    const QString numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ";
    QTest::newRow("random values") << numbers.arg(1000) + "SELECT random() FROM n";
    QTest::newRow("random filter")
        << numbers.arg(100000) + "SELECT i FROM n WHERE random() % 2 = 0";
    // A 200-character column widens each kept row; the row name ties this to rows kept in a
    // temporary file.
    QTest::newRow("random filter, rows kept in a temporary file")
        << numbers.arg(100000) + "SELECT i, printf('%.200c', 'x') FROM n WHERE random() % 2 = 0";
}

// Regression: the count ran the statement a second time, so a statement whose
// rows depend on random() counted one set of rows and wrote another.
void TestSqliteDataset::volatileStatementCountsWhatItReturns()
{
    QFETCH(QString, statement);
    QString db = makeDb("CREATE TABLE unused(x INTEGER);");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    dataset.setStatement(statement.toStdString());
    dataset.open();
    // The exported file states the record count in its header and starts each record on a new line
    // with record0[.
    QByteArray file = testsupport::exportToFile(dataset, m_dir->filePath("v.js"));
    // Counting after the export must give the number of records the export wrote.
    const qint64 records = dataset.recordCount();
    QVERIFY2(file.contains("Records: " + QByteArray::number(records) + " */"),
             file.left(300).constData());
    QCOMPARE(file.count("\r\nrecord0["), records);
}

// A sort is kept once counted; the cursor, first() and a clone made
// afterwards all read the kept rows in the statement's order and kinds.
void TestSqliteDataset::keptRowsReadLikeTheStatement()
{
    QString db = makeDb("CREATE TABLE t(x INTEGER, d DATE, p DECIMAL(8,2), b BLOB);"
                        "INSERT INTO t VALUES (2, '2024-03-05', 12.5, x'00ff'),"
                        " (3, NULL, 1.25, NULL), (1, '1999-12-31', 100, x'');");
    TestDataset dataset;
    dataset.setDatabase(db.toStdString());
    dataset.setStatement("SELECT x, d, p, b FROM t ORDER BY x DESC");
    dataset.open();
    // ORDER BY x DESC gives 3, 2, 1, and the NULL date of x = 3 prints as an empty cell.
    QCOMPARE(dataset.recordCount(), 3);
    QCOMPARE(readColumn(dataset.cursor(), 0), (QStringList{"3", "2", "1"}));
    QCOMPARE(readColumn(dataset.cursor(), 1), (QStringList{"", "3/5/24", "12/31/99"}));
    auto clone = dataset.cloneCursor();
    // A clone made after the count reads the same order, so p comes out for x = 3, 2 and 1.
    QCOMPARE(readColumn(*clone, 2), (QStringList{"1.25", "12.5", "100"}));
    // first() then next() moves the clone to x = 2. Its BLOB holds two bytes starting with a NUL,
    // and the cell must keep both the Binary kind and the full length.
    clone->first();
    clone->next();
    QCOMPARE(int(clone->cell(3).kind), int(FieldKind::Binary));
    QCOMPARE(clone->cell(3).bytes, std::string_view("\0\xff", 2));
}

void TestSqliteDataset::schemaListsAttachedDatabases()
{
    const QString sales = m_dir->filePath("sales.db");
    QVERIFY(testsupport::makeSqliteFile(
        sales, "CREATE TABLE orders(id INTEGER PRIMARY KEY, total DECIMAL(8,2));"));
    // The main file holds a name that needs quoting, a generated column and a view; the attached
    // file s holds orders.
    const QString main = makeDb("CREATE TABLE \"Order Lines\"(line INT, note);"
                                "CREATE TABLE items(id INTEGER, price REAL, "
                                "  gross REAL GENERATED ALWAYS AS (price * 2));"
                                "CREATE VIEW cheap AS SELECT id FROM items WHERE price < 1;");
    TestDataset dataset;
    dataset.setDatabase(main.toStdString());
    // The ATTACH happens inside the statement, so the schema must be read through the same
    // connection to include s.
    dataset.setStatement("ATTACH '" + sales.toStdString() + "' AS s; SELECT 1 AS one");
    dataset.open();

    QStringList listed;
    for (const SchemaTable &table : dataset.readSchema()) {
        QStringList columns;
        for (const SchemaColumn &column : table.columns)
            columns << QString::fromStdString(column.name + " " + column.type).trimmed();
        listed << QString::fromStdString(qualifiedName(table)) + (table.isView ? " view" : "") +
                      ": " + columns.join(", ");
    }
    // Main tables are unqualified and attached ones are prefixed with s. The name with a space is
    // quoted, the view's column takes INTEGER from items, and the generated gross column is
    // listed.
    const QStringList expected = {"\"Order Lines\": line INT, note", "cheap view: id INTEGER",
                                  "items: id INTEGER, price REAL, gross REAL",
                                  "s.orders: id INTEGER, total DECIMAL(8,2)"};
    QVERIFY2(listed == expected, qPrintable(listed.join("\n")));
    // Reading the schema leaves the result as it was.
    QCOMPARE(readColumn(dataset.cursor(), 0), QStringList{"1"});
}

void TestSqliteDataset::errorOffset_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("offset"); // bytes into the whole text
    // nope begins 7 bytes in, right after "SELECT ".
    QTest::newRow("unknown column") << "SELECT nope FROM t" << 7;
    // Offsets count UTF-8 bytes of the whole text. The first line is 16 bytes because é takes two,
    // the second is 10, and "SELECT x, " adds 10 more, so nope starts at 36.
    QTest::newRow("third statement, after a multi-byte character")
        << "SELECT 'caf\u00e9';\nSELECT 1;\nSELECT x, nope FROM t" << 36;
    // The second WHERE begins at byte 22, right after "SELECT x FROM t WHERE ".
    QTest::newRow("syntax error") << "SELECT x FROM t WHERE WHERE x = 1" << 22;
    // A missing table gives no position, reported as -1.
    QTest::newRow("no place given") << "SELECT * FROM nope" << -1;
}

void TestSqliteDataset::errorOffset()
{
    QFETCH(QString, statement);
    QFETCH(int, offset);
    TestDataset dataset;
    dataset.setDatabase(makeDb("CREATE TABLE t(x);").toStdString());
    dataset.setStatement(statement.toStdString());
    try {
        dataset.open();
        QFAIL("the statement ran");
    } catch (const QueryError &error) {
        // On a mismatch, the message shows the offset found next to the error text.
        QVERIFY2(error.offset() == offset,
                 qPrintable(QStringLiteral("offset %1: %2").arg(error.offset()).arg(error.what())));
    }
}

// Regression: a kept connection failed the second run with "database s is
// already in use".
void TestSqliteDataset::attachingTextRunsTwice()
{
    const QString sales = m_dir->filePath("sales.db");
    QVERIFY(testsupport::makeSqliteFile(sales, "CREATE TABLE orders(id INTEGER);"));
    TestDataset dataset;
    dataset.setDatabase(makeDb("CREATE TABLE t(x);").toStdString());
    dataset.setStatement("ATTACH '" + sales.toStdString() + "' AS s; SELECT * FROM s.orders");
    // Both runs open without closing in between, so the second must not fail on the database the
    // first one attached.
    for (int run = 1; run <= 2; ++run) {
        const QString message = openError(dataset);
        QVERIFY2(message.isEmpty(), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(TestSqliteDataset)
#include "tst_sqlitedataset.moc"
