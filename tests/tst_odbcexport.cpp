// Exports through unixODBC and Debian's drivers (psqlODBC, MariaDB
// Connector/ODBC, the SQLite ODBC driver), registered for this program only:
// Node.js loads the file and every value is compared with what the database
// holds, the file is the native engine's byte for byte wherever the driver
// reports a column's type as the native engine sees it, and the types a
// driver reports otherwise are pinned down as docs/databases.md describes them.
#include "loopbackservers.h"
#include "odbctestdrivers.h"
#include "testsupport.h"

#include "control/querytask.h"
#include "export/exportformat.h"
#include "testdataset.h"
#include "query/queryerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// One column of each kind psqlODBC reports as the native engine sees it, and
// bool (BIT only with BoolsAsChar=0); a row of NULLs last.
const char *const kPgKinds =
    "DROP TABLE IF EXISTS odbc_kinds;\n"
    "CREATE TABLE odbc_kinds (id int PRIMARY KEY, i2 int2, i8 int8, o oid, f4 float4,\n"
    "    f8 float8, num numeric, b bool, d date, t time, ts timestamp, tz timestamptz,\n"
    "    txt text, vc varchar(20), bp char(6), js json, by bytea);\n"
    "INSERT INTO odbc_kinds VALUES\n"
    " (1, -32768, 9223372036854775807, 4294967295, 0.1, 0.1, 12.50, true, '2024-03-05',\n"
    "  '13:04:05.25', '2024-03-05 00:00:00', '2024-03-05 23:30:00.125+00',\n"
    "  E'quote \" backslash \\\\ LF\\n CR\\r U+2028 \\u2028 </script> emoji \\U0001F600', 'Zoë',\n"
    "  'ab', '{\"a\": [1, \"x\"]}', '\\x00ff0a225c41'),\n"
    " (2, 0, -9223372036854775808, 0, -0.125, 1234.5678,\n"
    "  -123456789012345678901234567890.123456789, false, '1999-12-31', '00:00:00',\n"
    "  '1999-12-31 23:59:59.9', '2000-01-01 12:00:00+00', '', '', '', 'null', ''),\n"
    " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,\n"
    "  NULL, NULL, NULL);\n"
    "DROP SEQUENCE IF EXISTS odbc_runs; CREATE SEQUENCE odbc_runs";

// The server's own ISO rendering of each cell of odbc_kinds, in its order;
// bytea as hex.
const char *const kPgIsoExpected =
    "SET TimeZone TO 'UTC'; SET extra_float_digits TO 1;\n"
    "SELECT id::text, coalesce(i2::text, ''), coalesce(i8::text, ''), coalesce(o::text, ''),\n"
    "    coalesce(f4::text, ''), coalesce(f8::text, ''), coalesce(trim_scale(num)::text, ''),\n"
    "    coalesce(CASE WHEN b THEN 'True' WHEN NOT b THEN 'False' END, ''),\n"
    "    coalesce(to_char(d, 'YYYY-MM-DD'), ''),\n"
    "    coalesce(rtrim(rtrim(to_char('2000-01-01'::date + t, 'HH24:MI:SS.US'), '0'), '.'), ''),\n"
    "    coalesce(rtrim(rtrim(to_char(ts, 'YYYY-MM-DD\"T\"HH24:MI:SS.US'), '0'), '.'), ''),\n"
    "    coalesce(rtrim(rtrim(to_char(tz, 'YYYY-MM-DD\"T\"HH24:MI:SS.US'), '0'), '.'), ''),\n"
    "    coalesce(txt, ''), coalesce(vc::text, ''), coalesce(format('%s', bp), ''),\n"
    "    coalesce(js::text, ''), coalesce(encode(by, 'hex'), '')\n"
    "FROM odbc_kinds ORDER BY id";

// The same for MariaDB Connector/ODBC; BIT, zero dates and times outside a
// day come through it otherwise (odbc_odd).
const char *const kMariaKinds =
    "SET sql_mode = '';\n"
    "DROP TABLE IF EXISTS odbc_kinds;\n"
    "CREATE TABLE odbc_kinds (id INT PRIMARY KEY, ti TINYINT, si SMALLINT,\n"
    "    ubi BIGINT UNSIGNED, bi BIGINT, fl FLOAT, db DOUBLE, de DECIMAL(65,30), yr YEAR,\n"
    "    d DATE, t TIME(6), dt DATETIME(6), ch CHAR(4), vc VARCHAR(80), tx TEXT,\n"
    "    en ENUM('x','y'), js JSON, vb VARBINARY(8), bl BLOB);\n"
    "INSERT INTO odbc_kinds VALUES\n"
    " (1, -128, -32768, 18446744073709551615, -9223372036854775808, 0.1, 0.1, 12.5, 2024,\n"
    "  '2024-03-05', '13:04:05.25', '2024-03-05 23:30:00.125', 'ab',\n"
    "  'quote \" backslash \\\\ LF\\n CR\\r U+2028 \u2028 </script> emoji 😀', 'Zoë', 'y',\n"
    "  '{\"a\": [1, \"x\"]}', 0x00FF0A225C41, 0x0102),\n"
    " (2, 0, 32767, 0, 1, -0.125, 1234.5678,\n"
    "  -99999999999999999999999999999999999.999999999999999999999999999999, 1999,\n"
    "  '1999-12-31', '00:00:00', '1999-12-31 23:59:59.9', '', '', '', 'x', '[]', '', ''),\n"
    " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,\n"
    "  NULL, NULL, NULL, NULL);\n"
    "DROP TABLE IF EXISTS odbc_odd;\n"
    "CREATE TABLE odbc_odd (bt BIT(12), zd DATE, nt TIME);\n"
    "INSERT INTO odbc_odd VALUES (b'101', '0000-00-00', '-00:00:01');\n"
    "DROP SEQUENCE IF EXISTS odbc_runs; CREATE SEQUENCE odbc_runs NOCACHE";

const char *const kMariaIsoExpected =
    "SELECT CAST(id AS CHAR), COALESCE(CAST(ti AS CHAR), ''), COALESCE(CAST(si AS CHAR), ''),\n"
    "    COALESCE(CAST(ubi AS CHAR), ''), COALESCE(CAST(bi AS CHAR), ''),\n"
    "    COALESCE(CAST(fl AS CHAR), ''), COALESCE(CAST(db AS CHAR), ''),\n"
    "    COALESCE(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM CAST(de AS CHAR))), ''),\n"
    "    COALESCE(CAST(yr AS CHAR), ''), COALESCE(DATE_FORMAT(d, '%Y-%m-%d'), ''),\n"
    "    COALESCE(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM TIME_FORMAT(t, "
    "'%H:%i:%s.%f'))), ''),\n"
    "    COALESCE(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM\n"
    "        DATE_FORMAT(dt, '%Y-%m-%dT%H:%i:%s.%f'))), ''),\n"
    "    COALESCE(ch, ''), COALESCE(vc, ''), COALESCE(tx, ''), COALESCE(CAST(en AS CHAR), ''),\n"
    "    COALESCE(js, ''), COALESCE(HEX(vb), ''), COALESCE(HEX(bl), '')\n"
    "FROM odbc_kinds ORDER BY id";

// The same for the SQLite ODBC driver, which reports the declared type; a
// column without one comes through it otherwise (odbc_odd).
const char *const kSqliteKinds =
    "CREATE TABLE odbc_kinds (id INTEGER PRIMARY KEY, i INTEGER, big BIGINT, r REAL,\n"
    "    dbl DOUBLE, b BOOLEAN, d DATE, t TIME, dt DATETIME, txt TEXT, vc VARCHAR(20),\n"
    "    bl BLOB);\n"
    "INSERT INTO odbc_kinds VALUES (1, -5, 9223372036854775807, 0.1, 0.1, 1, '2024-03-05',\n"
    "    '13:04:05.25', '2024-03-05 23:30:00.125', 'quote \" backslash \\ LF' || char(10) ||\n"
    "    ' CR' || char(13) || ' U+2028 ' || char(8232) || ' </script> emoji 😀', 'Zoë',\n"
    "    x'00ff0a225c41');\n"
    "INSERT INTO odbc_kinds VALUES (2, 0, -9223372036854775808, -0.125, 1234.5678, 0,\n"
    "    '1999-12-31', '00:00:00', '1999-12-31 23:59:59', '', '', x'');\n"
    "INSERT INTO odbc_kinds (id) VALUES (3);\n"
    "CREATE TABLE odbc_long (id INTEGER, txt TEXT, bl BLOB);\n"
    "INSERT INTO odbc_long VALUES (1, printf('%.*c', 100000, 'x'), zeroblob(100000)),\n"
    "    (2, replace(printf('%.*c', 30000, 'x'), 'x', 'Zoë😀'), randomblob(70000));\n"
    "CREATE TABLE odbc_many (g INTEGER, half REAL, label VARCHAR(20), d DATE);\n"
    "WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < 100000)\n"
    "INSERT INTO odbc_many SELECT g, g / 2.0, 'row ' || g, date('2000-01-01', '+' || g || "
    "' days') FROM n;\n"
    "CREATE TABLE odbc_odd (id INTEGER, untyped);\n"
    "INSERT INTO odbc_odd VALUES (1, 42), (2, 'text'), (3, 2.5), (4, '1.50');\n"
    "CREATE TABLE odbc_classes (id INTEGER PRIMARY KEY, i INTEGER, r REAL, b BOOLEAN, d DATE,\n"
    "    dt DATETIME, t TIME, txt TEXT, n NUMERIC, de DECIMAL(10,4));\n"
    "INSERT INTO odbc_classes VALUES\n"
    " (1, '', '', 0.5, '2024-02-30', '2024-02-29 13:00:00', '10:00', x'00ff', 123456789012345678,\n"
    "  -0.000001),\n"
    " (2, 'abc', 'abc', 'yes', '2024-02-29 13:00:00', '2024-02-29 24:00:00', '10:00:00.5', 'abc',\n"
    "  12.5, 1e20),\n"
    " (3, 1.5, 2.5, 'true', 2.5, 7, 7, 42, 'x', 'y'),\n"
    " (4, -7, 1e20, 0, x'01', '2024-02-29', '23:59:59', '', -0.5, '+1.50');\n"
    "CREATE TABLE odbc_lookalike (t TEXT);\n"
    "INSERT INTO odbc_lookalike VALUES ('X''00FF''');\n"
    "CREATE TABLE odbc_bytes (s TEXT, c CLOB);\n"
    "INSERT INTO odbc_bytes VALUES (CAST(x'41ff42' AS TEXT), 'a' || char(0) || 'b'),\n"
    "    (CAST(x'c328ff' AS TEXT), NULL), (CAST(x'f4908080' AS TEXT), NULL)";

const char *const kSqliteIsoExpected =
    "SELECT CAST(id AS TEXT), coalesce(CAST(i AS TEXT), ''), coalesce(CAST(big AS TEXT), ''),\n"
    "    coalesce(CAST(r AS TEXT), ''), coalesce(CAST(dbl AS TEXT), ''),\n"
    "    coalesce(CASE b WHEN 1 THEN 'True' WHEN 0 THEN 'False' END, ''), coalesce(d, ''),\n"
    "    coalesce(t, ''), coalesce(replace(dt, ' ', 'T'), ''), coalesce(txt, ''),\n"
    "    coalesce(vc, ''), coalesce(hex(bl), '')\n"
    "FROM odbc_kinds ORDER BY id";

// The cells of a .js file as Node.js reads them, row by row.
QList<QStringList> cellsOfFile(const QString &jsPath)
{
    bool ok = false;
    const QJsonObject loaded =
        QJsonDocument::fromJson(testsupport::loadJsWithNode(jsPath, &ok)).object();
    if (!ok)
        return {{QStringLiteral("<node could not load %1>").arg(jsPath)}};
    const QJsonArray cols = loaded.value("cols").toArray();
    QList<QStringList> rows(loaded.value("recs").toInt());
    for (const QJsonValue &col : cols) {
        const QJsonArray cells = col.toArray();
        for (qsizetype row = 0; row < rows.size(); ++row)
            rows[row] << testsupport::codeUnitsAsText(cells.at(row).toArray());
    }
    return rows;
}

// Runs `statement`; an exception (the driver's refusal, a failed read) fails
// the current test with its message instead of ending the program.
#define FAIL_ON_THROW(statement)                                                                   \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const std::exception &error) {                                                    \
            QFAIL(error.what());                                                                   \
        }                                                                                          \
    } while (false)

QString randomWord()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Silences the proxy once a megabyte has come from the server, for as long
// as it lives: the rows are flowing by then.
class SilentOnceFlowing
{
public:
    explicit SilentOnceFlowing(loopback::SilencingProxy &proxy)
        : m_proxy(proxy), m_thread([this] {
              while (!m_over.load() && m_proxy.fromServer() < 1000000)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              m_proxy.goSilent();
          })
    {
    }
    ~SilentOnceFlowing()
    {
        m_over.store(true);
        m_thread.join();
    }
    bool wentSilent() const { return m_proxy.fromServer() >= 1000000; }

private:
    loopback::SilencingProxy &m_proxy;
    std::atomic<bool> m_over{false};
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestOdbcExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nodeReadsWhatTheDatabaseHolds_data();
    void nodeReadsWhatTheDatabaseHolds();
    void sameFileAsNativeEngine_data();
    void sameFileAsNativeEngine();
    void otherFormatsAsNativeEngine_data();
    void otherFormatsAsNativeEngine();
    void driverReportsAnotherType_data();
    void driverReportsAnotherType();
    void sqliteRealsPastFifteenDigits();
    void dataSourceNames_data();
    void dataSourceNames();
    void failedConnection_data();
    void failedConnection();
    void textIsOneTransaction_data();
    void textIsOneTransaction();
    void oneExecutionPerRun_data();
    void oneExecutionPerRun();
    void schemaOfTheDatabase_data();
    void schemaOfTheDatabase();
    void readTimeout_data();
    void readTimeout();
    void silenceMidResult_data();
    void silenceMidResult();
    void stopEndsRun_data();
    void stopEndsRun();

private:
    // The native engine's database string and the ODBC one for `engine`
    // ("pg", "maria", "sqlite"), with `extra` attributes for the driver.
    std::string native(const QString &engine) const;
    std::string odbc(const QString &engine, const QString &extra = {}) const;

    QTemporaryDir m_home, m_files;
    QString m_sqlite;
    pgtest::Server m_pg;
    mariatest::Server m_maria;
};

void TestOdbcExport::initTestCase()
{
    pgtest::isolateFromUserSettings();
    mariatest::isolateFromUserSettings(m_home.path());
    m_pg = pgtest::fixtureServer();
    m_maria = mariatest::fixtureServer();
    QVERIFY2(m_pg.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    QVERIFY2(m_maria.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");
    QVERIFY(odbctest::useDrivers(m_files.filePath(QStringLiteral("odbc"))));
    QVERIFY(pgtest::runSql(m_pg, kPgKinds));
    QVERIFY(mariatest::runSql(m_maria, kMariaKinds));
    m_sqlite = m_files.filePath(QStringLiteral("kinds.db"));
    QVERIFY(testsupport::makeSqliteFile(m_sqlite, kSqliteKinds));
}

std::string TestOdbcExport::native(const QString &engine) const
{
    if (engine == u"pg")
        return pgtest::database(m_pg);
    if (engine == u"maria")
        return mariatest::database(m_maria);
    return m_sqlite.toStdString();
}

std::string TestOdbcExport::odbc(const QString &engine, const QString &extra) const
{
    if (engine == u"pg")
        return odbctest::postgres(m_pg, extra);
    if (engine == u"maria")
        return odbctest::mariadb(m_maria, extra);
    return odbctest::sqlite(m_sqlite);
}

void TestOdbcExport::nodeReadsWhatTheDatabaseHolds_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("binaryFields");
    QTest::newRow("psqlODBC, bool as BIT")
        << "pg"
        << "BoolsAsChar=0" << QStringList{"id", "i2", "i8", "o",   "f4", "f8", "num", "b", "d",
                                          "t",  "ts", "tz", "txt", "vc", "bp", "js",  "by"}
        << kPgIsoExpected << QStringList{"by"};
    QTest::newRow("MariaDB Connector/ODBC")
        << "maria"
        << "" << QStringList{"id", "ti", "si", "ubi", "bi", "fl", "db", "de", "yr", "d",
                             "t",  "dt", "ch", "vc",  "tx", "en", "js", "vb", "bl"}
        << kMariaIsoExpected << QStringList{"vb", "bl"};
    QTest::newRow("SQLite ODBC driver")
        << "sqlite"
        << "" << QStringList{"id", "i", "big", "r", "dbl", "b", "d", "t", "dt", "txt", "vc", "bl"}
        << kSqliteIsoExpected << QStringList{"bl"};
}

// Every kind of cell written through the driver, with ISO values so that
// fractions of a second show: Node.js loads the file, and each value is the
// database's own rendering of what it holds.
void TestOdbcExport::nodeReadsWhatTheDatabaseHolds()
{
    QFETCH(QString, engine);
    QFETCH(QString, extra);
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    QFETCH(QStringList, binaryFields);
    QTemporaryDir dir;
    const QString js = dir.filePath(QStringLiteral("kinds.js"));
    TestDataset dataset;
    dataset.setDatabase(odbc(engine, extra));
    dataset.setStatement("SELECT * FROM odbc_kinds ORDER BY id");
    FAIL_ON_THROW(dataset.open());
    ExportStyle style;
    style.prefix = "odbc_";
    style.fieldNames = true;
    style.isoValues = true;
    FAIL_ON_THROW(
        testsupport::exportToFile(dataset, js, style, QLocale(QLocale::German, QLocale::Germany)));
    bool ok = false;
    const QJsonObject loaded =
        QJsonDocument::fromJson(testsupport::loadJsFilesWithNode({js}, {"odbc_"}, &ok))
            .array()
            .at(0)
            .toObject();
    QVERIFY2(ok, "node could not load the file");
    QCOMPARE(loaded.value("names").toVariant().toStringList(), names);

    TestDataset database;
    database.setDatabase(native(engine));
    database.setStatement(expected.toStdString());
    database.open();
    QCOMPARE(loaded.value("fields").toInt(), database.fieldCount());
    QCOMPARE(loaded.value("recs").toInt(), 3);
    const QJsonArray cols = loaded.value("cols").toArray();
    int row = 0;
    for (database.first(); !database.eof(); database.next(), ++row) {
        for (int field = 0; field < database.fieldCount(); ++field) {
            const QJsonValue cell = cols.at(field).toArray().at(row);
            const std::string_view want = database.cell(field).bytes;
            QString wanted = QString::fromUtf8(want.data(), qsizetype(want.size()));
            const QString where = QStringLiteral("row %1, %2: ").arg(row).arg(names[field]);
            const QString got = binaryFields.contains(names[field])
                                    ? QString::fromLatin1(testsupport::codeUnitsAsHex(cell.toArray()))
                                    : testsupport::codeUnitsAsText(cell.toArray());
            if (binaryFields.contains(names[field]))
                wanted = wanted.toLower();
            QVERIFY2(got == wanted, qPrintable(where + got + QStringLiteral(" != ") + wanted));
        }
    }
    QCOMPARE(row, 3);
}

void TestOdbcExport::sameFileAsNativeEngine_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("statement");
    // Not here, because the driver reports another type or value (see
    // driverReportsAnotherType): psqlODBC's bool (unless BoolsAsChar=0), uuid,
    // infinities, years past 9999 and dates BC; MariaDB's BIT; the SQLite
    // driver's reals past fifteen digits, CLOBs with a NUL, and text that
    // reads as a number or a blob where no type is declared.
    QTest::newRow("psqlODBC, every kind it reports alike")
        << "pg"
        << ""
        << "SELECT id, i2, i8, o, f4, f8, num, d, t, ts, tz, txt, vc, bp, js, by FROM odbc_kinds "
           "ORDER BY id";
    QTest::newRow("psqlODBC, bool with BoolsAsChar=0")
        << "pg"
        << "BoolsAsChar=0"
        << "SELECT id, b FROM odbc_kinds ORDER BY id";
    QTest::newRow("psqlODBC, without a cursor (UseDeclareFetch=0)")
        << "pg"
        << "UseDeclareFetch=0"
        << "SELECT id, num, ts, txt FROM odbc_kinds ORDER BY id";
    QTest::newRow("psqlODBC, types it reads as text")
        << "pg"
        << ""
        << "SELECT interval '1 day 02:03:04' AS \"Zoë 😀\", name 'pg', jsonb '{\"b\": null}',\n"
           "    inet '::1', ARRAY[1, 2], point(1, 2)";
    // money is FLOAT to the driver, which takes out the sign and grouping.
    QTest::newRow("psqlODBC, money, NaN, infinities, 24:00")
        << "pg"
        << ""
        << "SELECT money '1234567.89', money '-3', numeric 'NaN', float8 '-Infinity',\n"
           "    float4 '3.4028235e38', float4 '1e-45', time '24:00:00'";
    // Only values of a fixed size: fetched in blocks of rows, each column
    // bound to an array.
    QTest::newRow("psqlODBC, numbers and dates in blocks")
        << "pg"
        << ""
        << "SELECT id, i2, i8, o, f4, f8, d, t, ts FROM odbc_kinds ORDER BY id";
    QTest::newRow("psqlODBC, values longer than a buffer")
        << "pg"
        << ""
        << "SELECT id, repeat('x', 100000) AS txt, repeat('Zoë😀', 30000)::varchar AS vc,\n"
           "    decode(repeat('00ff', 50000), 'hex') AS by FROM generate_series(1, 3) id";
    // The date structures have no room for an era: the driver's text has.
    QTest::newRow("psqlODBC, timestamps BC") << "pg"
                                             << ""
                                             << "SELECT timestamp '0044-03-15 12:00:00 BC' AS bc,\n"
                                                "    timestamp '0001-12-31 23:59:59.5 BC' AS last, "
                                                "timestamp '0001-01-01 00:00:00' AS first";
    QTest::newRow("psqlODBC, 100000 rows")
        << "pg"
        << ""
        << "SELECT g, g / 2.0 AS half, 'row ' || g AS label, date '2000-01-01' + g AS d\n"
           "FROM generate_series(1, 100000) g";
    QTest::newRow("MariaDB, every kind it reports alike") << "maria"
                                                          << ""
                                                          << "SELECT * FROM odbc_kinds ORDER BY id";
    QTest::newRow("MariaDB, numbers and dates in blocks")
        << "maria"
        << ""
        << "SELECT id, ti, si, ubi, bi, fl, db, yr, d, t, dt FROM odbc_kinds ORDER BY id";
    QTest::newRow("MariaDB, values longer than a buffer")
        << "maria"
        << ""
        << "SELECT REPEAT('long text ', 20000) AS tx, REPEAT('Zoë😀', 30000) AS `Zoë`,\n"
           "    REPEAT(0x00FF, 70000) AS bl";
    // The driver says one UTF-16 unit too few for each character whose low
    // byte is D8 to DB, in a piece and across pieces.
    QTest::newRow("MariaDB, characters it miscounts")
        << "maria"
        << ""
        << "SELECT 'Úa' AS a, 'Último Pau-De-Arara' AS b, 'ØÙÚÛ ǗǘǙǚǛ' AS c,\n"
           "    REPEAT('xÚ', 3000) AS d, CONCAT(REPEAT('x', 2046), 'ÚØ') AS e";
    // The date structures hold no zero month or day; the driver's text does.
    QTest::newRow("MariaDB, zero dates and times outside a day")
        << "maria"
        << ""
        << "SELECT zd, nt, CAST('2020-00-15' AS DATE) AS m0, CAST('2020-01-00' AS DATE) AS d0,\n"
           "    CAST('2020-00-15 10:00:00.5' AS DATETIME(3)) AS dt FROM odbc_odd";
    QTest::newRow("MariaDB, 100000 rows")
        << "maria"
        << ""
        << "WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < 100000)\n"
           "SELECT g, g / 2 AS half, CONCAT('row ', g) AS label FROM n";
    QTest::newRow("SQLite, every kind it reports alike") << "sqlite"
                                                         << ""
                                                         << "SELECT * FROM odbc_kinds ORDER BY id";
    QTest::newRow("SQLite, numbers and dates in blocks")
        << "sqlite"
        << ""
        << "SELECT id, i, big, r, dbl, b, d, t, dt FROM odbc_kinds ORDER BY id";
    QTest::newRow("SQLite, values longer than a buffer") << "sqlite"
                                                         << ""
                                                         << "SELECT * FROM odbc_long ORDER BY id";
    // The driver converts a value of another storage class than declared
    // ('' in an INTEGER column to NULL, 1.5 to 1, 'yes' to true); its text
    // of the value is read and typed as the SQLite engine types it.
    QTest::newRow("SQLite, values of other classes than declared")
        << "sqlite"
        << ""
        << "SELECT * FROM odbc_classes ORDER BY id";
    QTest::newRow("SQLite, a column without a declared type")
        << "sqlite"
        << ""
        << "SELECT untyped, 2.5 * id AS expression FROM odbc_odd WHERE id < 4 ORDER BY id";
    QTest::newRow("SQLite, text that is not UTF-8") << "sqlite"
                                                    << ""
                                                    << "SELECT s FROM odbc_bytes";
    QTest::newRow("SQLite, 100000 rows") << "sqlite"
                                         << ""
                                         << "SELECT * FROM odbc_many";
}

// The file through the driver, read once as the batch exporter reads, is the
// native engine's file from the window's reading, byte for byte, field names
// included.
void TestOdbcExport::sameFileAsNativeEngine()
{
    QFETCH(QString, engine);
    QFETCH(QString, extra);
    QFETCH(QString, statement);
    QTemporaryDir dir;
    QByteArray files[2];
    for (int through = 0; through < 2; ++through) {
        TestDataset dataset;
        dataset.setDatabase(through == 0 ? native(engine) : odbc(engine, extra));
        dataset.setReading(through == 0 ? ResultReading::Browse : ResultReading::OnePass);
        dataset.setStatement(statement.toStdString());
        FAIL_ON_THROW(dataset.open());
        // With the field names, as the driver gives them.
        ExportStyle style;
        style.fieldNames = true;
        FAIL_ON_THROW(files[through] = testsupport::exportToFile(
                          dataset, dir.filePath(QStringLiteral("%1.js").arg(through)), style,
                          QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    QVERIFY2(files[0].contains("var recs ="), files[0].left(300).constData());
    if (files[1] != files[0]) {
        // Name the first cell that differs, as Node.js reads the two files.
        const QList<QStringList> nativeCells = cellsOfFile(dir.filePath(QStringLiteral("0.js")));
        const QList<QStringList> odbcCells = cellsOfFile(dir.filePath(QStringLiteral("1.js")));
        QString where = QStringLiteral("%1 records natively, %2 through ODBC")
                            .arg(nativeCells.size())
                            .arg(odbcCells.size());
        for (qsizetype row = 0; row < qMin(nativeCells.size(), odbcCells.size()); ++row) {
            if (nativeCells[row] != odbcCells[row]) {
                for (qsizetype field = 0; field < nativeCells[row].size(); ++field) {
                    if (nativeCells[row][field] != odbcCells[row].value(field)) {
                        where = QStringLiteral("row %1, field %2: native \"%3\", ODBC \"%4\"")
                                    .arg(row)
                                    .arg(field)
                                    .arg(nativeCells[row][field].left(80),
                                         odbcCells[row].value(field).left(80));
                        break;
                    }
                }
                break;
            }
        }
        QFAIL(qPrintable(QStringLiteral("the ODBC file differs: ") + where));
    }
}

void TestOdbcExport::otherFormatsAsNativeEngine_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("file");
    const QString pg = "SELECT id, i2, i8, o, f4, f8, num, d, t, ts, tz, txt, vc, bp, js, by "
                       "FROM odbc_kinds ORDER BY id";
    const QString all = "SELECT * FROM odbc_kinds ORDER BY id";
    for (const QString file : {"iso.js", "out.json", "out.mjs", "out.csv"}) {
        QTest::addRow("psqlODBC, %s", qPrintable(file)) << "pg" << pg << file;
        QTest::addRow("MariaDB, %s", qPrintable(file)) << "maria" << all << file;
        QTest::addRow("SQLite, %s", qPrintable(file)) << "sqlite" << all << file;
        QTest::addRow("SQLite, other classes than declared, %s", qPrintable(file))
            << "sqlite"
            << "SELECT * FROM odbc_classes ORDER BY id" << file;
        QTest::addRow("MariaDB, zero dates, %s", qPrintable(file))
            << "maria"
            << "SELECT seq, zd, nt, CAST(CONCAT('2020-00-', seq) AS DATE) AS m0,\n"
               "    CAST(CONCAT('2020-00-15 10:00:00.', seq) AS DATETIME(3)) AS dt\n"
               "FROM odbc_odd, seq_10_to_19 ORDER BY seq"
            << file;
        QTest::addRow("psqlODBC, timestamps BC, %s", qPrintable(file))
            << "pg"
            << "SELECT g, timestamp '0044-03-15 12:00:00.5 BC' + g * interval '1 day' AS bc,\n"
               "    timestamp '2024-03-05' + g * interval '1 second' AS ad\n"
               "FROM generate_series(1, 10) g"
            << file;
    }
}

// The typed formats and ISO values, whose dates keep their fractions of a
// second: through the driver, the native engine's file byte for byte.
void TestOdbcExport::otherFormatsAsNativeEngine()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    QFETCH(QString, file);
    QTemporaryDir dir;
    ExportStyle style;
    style.format = formatForPath(file.toStdString());
    style.isoValues = file == u"iso.js";
    QByteArray files[2];
    for (int through = 0; through < 2; ++through) {
        TestDataset dataset;
        dataset.setDatabase(through == 0 ? native(engine) : odbc(engine));
        dataset.setReading(ResultReading::OnePass);
        dataset.setStatement(statement.toStdString());
        FAIL_ON_THROW(dataset.open());
        FAIL_ON_THROW(files[through] = testsupport::exportToFile(
                          dataset, dir.filePath(QString::number(through) + file), style,
                          QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    QVERIFY2(files[0].size() > 200, files[0].constData());
    const QList<QByteArray> nativeLines = files[0].split('\n'), odbcLines = files[1].split('\n');
    for (qsizetype line = 0; line < qMax(nativeLines.size(), odbcLines.size()); ++line)
        QVERIFY2(nativeLines.value(line) == odbcLines.value(line),
                 qPrintable(QStringLiteral("line %1: native %2, ODBC %3")
                                .arg(line + 1)
                                .arg(QString::fromUtf8(nativeLines.value(line).left(200)),
                                     QString::fromUtf8(odbcLines.value(line).left(200)))));
}

void TestOdbcExport::driverReportsAnotherType_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("nativeCells");
    QTest::addColumn<QStringList>("odbcCells");
    // psqlODBC reports bool as VARCHAR unless BoolsAsChar=0.
    QTest::newRow("psqlODBC bool, by default")
        << "pg"
        << "SELECT true, false" << QStringList{"True", "False"} << QStringList{"1", "0"};
    // uuid is SQL_GUID, which the driver writes in capitals.
    QTest::newRow("psqlODBC uuid") << "pg"
                                   << "SELECT uuid 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"
                                   << QStringList{"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}
                                   << QStringList{"A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"};
    // psqlODBC reads dates into its own structures, which hold no infinity,
    // no year past 9999 and no era, and its text is written from them: a
    // timestamp's infinity is the last second of 9999, the dates that do not
    // fit are written with a zero month, a date BC has its year AD, and a
    // timestamptz BC loses its offset from UTC.
    QTest::newRow("psqlODBC infinity, years past 9999 and BC")
        << "pg"
        << "SELECT timestamp 'infinity', timestamp '-infinity',\n"
           "    date 'infinity', date '-infinity',\n"
           "    date '10000-01-01', timestamp '275760-09-13 00:00:00', date '0044-03-15 BC',\n"
           "    timestamptz '0044-03-15 12:00:00+00 BC'"
        << QStringList{"infinity", "-infinity", "infinity",      "-infinity",
                       "1/1/00",   "9/13/60",   "0044-03-15 BC", "0044-03-15 12:00:00+00 BC"}
        << QStringList{"12/31/99 11:59:59 PM",
                       "9999-01-01 00:00:00 BC",
                       "0000-00-00",
                       "0000-00-00",
                       "1000-00-00",
                       "0000-00-00 00:00:00",
                       "3/15/44",
                       "0044-03-15 12:00:00 BC"};
    // BIT(n) is BINARY to the driver: its bytes, not its number.
    QTest::newRow("MariaDB BIT") << "maria"
                                 << "SELECT bt FROM odbc_odd" << QStringList{"5"}
                                 << QStringList{QString(QChar(0)) + QChar(5)};
    // A real past fifteen significant digits passes the largest double in
    // the driver's text of it (see sqliteRealsPastFifteenDigits).
    QTest::newRow("SQLite largest real")
        << "sqlite"
        << "SELECT 1.7976931348623157e308" << QStringList{"1.79769313486232E308"}
        << QStringList{"1.79769313486232e+308"};
    // Without a declared type the value's text is all there is: text that
    // reads as a number is one, text that reads as a blob (X'...') is one.
    QTest::newRow("SQLite text like a number or a blob, no declared type")
        << "sqlite"
        << "SELECT untyped FROM odbc_odd WHERE id = 4 UNION ALL SELECT 'X''00FF'''"
        << QStringList{"1.50", "X'00FF'"} << QStringList{"1.5", QString(QChar(0)) + QChar(0xFF)};
    // A blob in a TEXT column reads as its bytes (its text is X'...'), and
    // so does text that looks like one.
    QTest::newRow("SQLite text like a blob, TEXT column")
        << "sqlite"
        << "SELECT t FROM odbc_lookalike" << QStringList{"X'00FF'"}
        << QStringList{QString(QChar(0)) + QChar(0xFF)};
    // The driver keeps a value as a C string: a CLOB ends at its first NUL.
    QTest::newRow("SQLite CLOB with a NUL")
        << "sqlite"
        << "SELECT c FROM odbc_bytes WHERE c IS NOT NULL"
        << QStringList{QStringLiteral("a") + QChar(0) + u'b'} << QStringList{"a"};
}

// Where a driver reports another type than the native engine sees, the files
// differ; each case docs/databases.md names is pinned down here (cells row by row).
void TestOdbcExport::driverReportsAnotherType()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    QFETCH(QStringList, nativeCells);
    QFETCH(QStringList, odbcCells);
    QTemporaryDir dir;
    QStringList cells[2];
    for (int through = 0; through < 2; ++through) {
        TestDataset dataset;
        dataset.setDatabase(through == 0 ? native(engine) : odbc(engine));
        dataset.setStatement(statement.toStdString());
        FAIL_ON_THROW(dataset.open());
        const QString js = dir.filePath(QStringLiteral("%1.js").arg(through));
        FAIL_ON_THROW(testsupport::exportToFile(dataset, js));
        for (const QStringList &row : cellsOfFile(js))
            cells[through] += row;
    }
    QCOMPARE(cells[0], nativeCells);
    QCOMPARE(cells[1], odbcCells);
}

// The SQLite driver keeps a real as its fifteen significant digits: the
// typed formats, which write a real's every digit, show what is lost.
void TestOdbcExport::sqliteRealsPastFifteenDigits()
{
    const std::string statement =
        "SELECT 0.30000000000000004 AS r UNION ALL\n"
        "SELECT 123456789012345678.0 UNION ALL SELECT 1.7976931348623157e308";
    QTemporaryDir dir;
    QByteArray files[2];
    for (int through = 0; through < 2; ++through) {
        TestDataset dataset;
        dataset.setDatabase(through == 0 ? native("sqlite") : odbc("sqlite"));
        dataset.setStatement(statement);
        FAIL_ON_THROW(dataset.open());
        ExportStyle style;
        style.format = formatForPath("out.json");
        FAIL_ON_THROW(files[through] = testsupport::exportToFile(
                          dataset, dir.filePath(QStringLiteral("%1.json").arg(through)), style,
                          QLocale(QLocale::English, QLocale::UnitedStates)));
    }
    QCOMPARE(files[0], QByteArray("[\n{\"r\":0.30000000000000004},\n{\"r\":123456789012345680},\n"
                                  "{\"r\":1.7976931348623157e+308}\n]\n"));
    QCOMPARE(files[1], QByteArray("[\n{\"r\":0.3},\n{\"r\":123456789012346000},\n"
                                  "{\"r\":\"1.79769313486232e+308\"}\n]\n"));
}

void TestOdbcExport::dataSourceNames_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("dsn");
    const QString pgLogin =
        QStringLiteral(";UID=%1;PWD=%2").arg(m_pg.user, odbctest::braced(m_pg.password));
    const QString mariaLogin =
        QStringLiteral(";UID=%1;PWD=%2").arg(m_maria.user, odbctest::braced(m_maria.password));
    QTest::newRow("PostgreSQL") << "pg"
                                << "odbc:DSN=zarno_pg" + pgLogin;
    QTest::newRow("MariaDB") << "maria"
                             << "odbc:DSN=zarno_maria" + mariaLogin;
    QTest::newRow("prefix and keys in other cases")
        << "pg"
        << "ODBC:dsn=zarno_pg;uid=" + m_pg.user + ";Pwd=" + odbctest::braced(m_pg.password);
    QTest::newRow("DSN in braces") << "maria"
                                   << "odbc:DSN={zarno_maria}" + mariaLogin;
}

// A DSN of the private odbc.ini, with the login in the string: the same file
// as the driver named in full.
void TestOdbcExport::dataSourceNames()
{
    QFETCH(QString, engine);
    QFETCH(QString, dsn);
    QTemporaryDir dir;
    QByteArray files[2];
    for (int through = 0; through < 2; ++through) {
        TestDataset dataset;
        dataset.setDatabase(through == 0 ? odbc(engine) : dsn.toStdString());
        dataset.setStatement("SELECT id, vc, d FROM odbc_kinds ORDER BY id");
        FAIL_ON_THROW(dataset.open());
        FAIL_ON_THROW(files[through] = testsupport::exportToFile(
                          dataset, dir.filePath(QStringLiteral("%1.js").arg(through))));
    }
    QVERIFY2(files[0].contains("var recs =3;"), files[0].left(300).constData());
    QCOMPARE(files[1], files[0]);
}

void TestOdbcExport::failedConnection_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // A password with the characters a connection string quotes, and a part
    // no message may hold by chance.
    const QString wrong = "wr;ong}pw" + randomWord();
    const QString login = ";UID=zarno_test;PWD=" + odbctest::braced(wrong);
    QTest::newRow("psqlODBC, wrong password")
        << "odbc:DSN=zarno_pg" + login << wrong
        << "password authentication failed for user \"zarno_test\"";
    QTest::newRow("MariaDB, wrong password")
        << "odbc:DSN=zarno_maria" + login << wrong << "Access denied for user 'zarno_test'";
    QTest::newRow("psqlODBC named in full, wrong password")
        << QStringLiteral("odbc:Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3")
                   .arg(m_pg.host, m_pg.port, m_pg.dbname) +
               login
        << wrong << "password authentication failed";
    QTest::newRow("Password= key in lower case")
        << "odbc:dsn=zarno_pg;uid=zarno_test;password=" + odbctest::braced(wrong) << wrong
        << "password authentication failed for user \"zarno_test\"";
    QTest::newRow("DSN not in odbc.ini")
        << "odbc:DSN=zarno_nowhere" + login << wrong << "Data source name not found";
    QTest::newRow("driver not registered")
        << "odbc:Driver={Zarno No Such Driver};Server=127.0.0.1" + login << wrong
        << "Zarno No Such Driver";
}

// A connection that fails says why in the driver's words, never with the
// password, and zarno-export exits with status 2.
void TestOdbcExport::failedConnection()
{
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QString thrown;
    QueryFailure failure = QueryFailure::Statement;
    try {
        TestDataset dataset;
        dataset.setDatabase(database.toStdString());
        dataset.setStatement("SELECT 1");
        dataset.open();
    } catch (const QueryError &error) {
        thrown = QString::fromUtf8(error.what());
        failure = error.failure();
    }
    QVERIFY2(thrown.contains(message), qPrintable(thrown));
    QVERIFY2(failure == QueryFailure::Connection, qPrintable(thrown));
    const QString secret = password.mid(password.indexOf(u'}') + 1);
    QVERIFY2(!thrown.contains(secret) && !thrown.contains(u"wr;ong"), qPrintable(thrown));

    QTemporaryDir dir;
    const QString js = dir.filePath(QStringLiteral("out.js"));
    const testsupport::ExporterRun run =
        testsupport::runExporter({"-d", database, "-s", "SELECT 1", "-o", js});
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.exitCode == 2, run.err.constData());
    QVERIFY2(err.startsWith(u"zarno-export: ") && err.contains(message), run.err.constData());
    QVERIFY2(!err.contains(secret) && !err.contains(u"wr;ong"), run.err.constData());
    QVERIFY(!QFile::exists(js));
}

void TestOdbcExport::textIsOneTransaction_data()
{
    testsupport::addTextTransactionRows();
}

// A text of several statements is one transaction through every driver, as
// on the native engines: a failure undoes what ran before it. The shared rows
// name table w; here it is odbc_w, away from the native tests' table.
void TestOdbcExport::textIsOneTransaction()
{
    QFETCH(QString, statement);
    QFETCH(bool, fails);
    QFETCH(QStringList, kept);
    statement.replace(QRegularExpression(QStringLiteral("\\bw\\b")), QStringLiteral("odbc_w"));
    const QString wFile = m_files.filePath(QStringLiteral("w.db"));
    for (const QString engine : {"pg", "maria", "sqlite"}) {
        const std::string fresh = engine == u"maria"
                                      ? "DROP TABLE IF EXISTS odbc_w; "
                                        "CREATE TABLE odbc_w (x INT PRIMARY KEY) ENGINE=InnoDB"
                                      : "DROP TABLE IF EXISTS odbc_w; "
                                        "CREATE TABLE odbc_w (x int PRIMARY KEY)";
        if (engine == u"pg")
            QVERIFY(pgtest::runSql(m_pg, fresh));
        else if (engine == u"maria")
            QVERIFY(mariatest::runSql(m_maria, fresh));
        else // a file of its own: this one is made afresh
            QVERIFY(testsupport::makeSqliteFile(wFile, fresh));
        QString failure;
        try {
            TestDataset dataset;
            dataset.setDatabase(engine == u"sqlite" ? odbctest::sqlite(wFile) : odbc(engine));
            dataset.setStatement(statement.toStdString());
            dataset.open();
            dataset.commit(); // the result was taken: what the text did is kept
        } catch (const QueryError &error) {
            failure = QString::fromUtf8(error.what());
        }
        QVERIFY2(failure.isEmpty() != fails, qPrintable(engine + QStringLiteral(": ") + failure));
        TestDataset dataset;
        dataset.setDatabase(engine == u"sqlite" ? wFile.toStdString() : native(engine));
        dataset.setStatement("SELECT x FROM odbc_w ORDER BY x");
        dataset.open();
        QVERIFY2(testsupport::firstFieldValues(dataset) == kept,
                 qPrintable(engine + QStringLiteral(": ") +
                            testsupport::firstFieldValues(dataset).join(u',')));
    }
}

void TestOdbcExport::oneExecutionPerRun_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("exporter");
    QTest::addColumn<QString>("next");
    // The value the sequence hands out next, read without taking it.
    QTest::addColumn<QString>("peek");
    const QString pgNext = "SELECT nextval('odbc_runs') AS n";
    const QString pgPeek =
        "SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END FROM odbc_runs";
    const QString mariaNext = "SELECT NEXTVAL(odbc_runs) AS n";
    const QString mariaPeek = "SELECT next_not_cached_value FROM odbc_runs";
    QTest::newRow("psqlODBC, zarno-export") << "pg" << true << pgNext << pgPeek;
    QTest::newRow("psqlODBC, the window's reading") << "pg" << false << pgNext << pgPeek;
    QTest::newRow("MariaDB, zarno-export") << "maria" << true << mariaNext << mariaPeek;
    QTest::newRow("MariaDB, the window's reading") << "maria" << false << mariaNext << mariaPeek;
}

// A run executes the statement once: the rows are counted as they are read
// and written from what was kept, without a second execution.
void TestOdbcExport::oneExecutionPerRun()
{
    QFETCH(QString, engine);
    QFETCH(bool, exporter);
    QFETCH(QString, next);
    QFETCH(QString, peek);
    QTemporaryDir dir;
    const QString js = dir.filePath(QStringLiteral("n.js"));
    const auto nextValue = [&] {
        TestDataset dataset;
        dataset.setDatabase(native(engine));
        dataset.setStatement(peek.toStdString());
        dataset.open();
        return testsupport::firstFieldValues(dataset).value(0).toLongLong();
    };
    const qint64 before = nextValue();
    QVERIFY(before > 0);
    if (exporter) {
        const testsupport::ExporterRun run = testsupport::runExporter(
            {"-d", QString::fromStdString(odbc(engine)), "-s", next, "-o", js});
        QVERIFY2(run.exitCode == 0, run.err.constData());
    } else {
        TestDataset dataset;
        dataset.setDatabase(odbc(engine));
        dataset.setStatement(next.toStdString());
        FAIL_ON_THROW(dataset.open());
        FAIL_ON_THROW(testsupport::exportToFile(dataset, js));
    }
    QCOMPARE(nextValue(), before + 1);
    QCOMPARE(cellsOfFile(js), (QList<QStringList>{{QString::number(before)}}));
}

void TestOdbcExport::schemaOfTheDatabase_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("psqlODBC") << "pg"
                              << "\""
                              << QStringList{"id", "i2", "i8", "o",   "f4", "f8", "num", "b", "d",
                                             "t",  "ts", "tz", "txt", "vc", "bp", "js",  "by"}
                              << QStringList{"int4",   "int2",    "int8",      "oid",
                                             "float4", "float8",  "numeric",   "bool",
                                             "date",   "time",    "timestamp", "timestamptz",
                                             "text",   "varchar", "bpchar",    "json",
                                             "bytea"};
    QTest::newRow("MariaDB Connector/ODBC")
        << "maria"
        << "`" << QStringList{"id", "ti", "si", "ubi", "bi", "fl", "db", "de", "yr", "d",
                              "t",  "dt", "ch", "vc",  "tx", "en", "js", "vb", "bl"}
        << QStringList{"INT",      "TINYINT",   "SMALLINT", "BIGINT UNSIGNED",
                       "BIGINT",   "FLOAT",     "DOUBLE",   "DECIMAL",
                       "YEAR",     "DATE",      "TIME",     "DATETIME",
                       "CHAR",     "VARCHAR",   "TEXT",     "ENUM",
                       "LONGTEXT", "VARBINARY", "BLOB"};
    QTest::newRow("SQLite ODBC driver")
        << "sqlite"
        << "\"" << QStringList{"id", "i", "big", "r", "dbl", "b", "d", "t", "dt", "txt", "vc", "bl"}
        << QStringList{"INTEGER", "INTEGER", "BIGINT",   "REAL", "DOUBLE",      "BOOLEAN",
                       "DATE",    "TIME",    "DATETIME", "TEXT", "VARCHAR(20)", "BLOB"};
}

// The schema panel's tables through the driver's catalog functions: the
// fixture's table with its columns in order, and the quote the server takes.
void TestOdbcExport::schemaOfTheDatabase()
{
    QFETCH(QString, engine);
    QFETCH(QString, quote);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, types);
    TestDataset dataset;
    dataset.setDatabase(odbc(engine));
    dataset.setStatement("SELECT 1");
    std::vector<SchemaTable> schema;
    FAIL_ON_THROW(dataset.open());
    FAIL_ON_THROW(schema = dataset.readSchema());
    QStringList names;
    for (const SchemaTable &table : schema) {
        names << QString::fromStdString(table.name);
        if (table.name != "odbc_kinds")
            continue;
        QVERIFY(!table.isView);
        QCOMPARE(QString(QChar(table.quote)), quote);
        QStringList gotColumns, gotTypes;
        for (const SchemaColumn &column : table.columns) {
            gotColumns << QString::fromStdString(column.name);
            gotTypes << QString::fromStdString(column.type);
        }
        QCOMPARE(gotColumns.join(", "), columns.join(", "));
        QCOMPARE(gotTypes.join(", "), types.join(", "));
        return;
    }
    QFAIL(qPrintable("no odbc_kinds among: " + names.join(", ")));
}

void TestOdbcExport::readTimeout_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::newRow("psqlODBC") << "pg"
                              << "SELECT pg_sleep(5)";
    QTest::newRow("MariaDB Connector/ODBC") << "maria"
                                            << "SELECT SLEEP(5)";
}

// zarno-export --read-timeout ends a statement the server takes too long
// over: the run fails, and no file is written. MariaDB Connector/ODBC keeps
// no query timeout (it answers 01S02), so the engine watches the time itself.
void TestOdbcExport::readTimeout()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    QTemporaryDir dir;
    const QString js = dir.filePath(QStringLiteral("slow.js"));
    const testsupport::ExporterRun run =
        testsupport::runExporter({"--read-timeout", "1", "-d", QString::fromStdString(odbc(engine)),
                                  "-s", statement, "-o", js});
    QVERIFY2(run.exitCode == 3, run.err.constData());
    QVERIFY2(run.err.startsWith("zarno-export: "), run.err.constData());
    QVERIFY(!QFile::exists(js));
}

void TestOdbcExport::silenceMidResult_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::newRow("psqlODBC, reading through a cursor")
        << "pg"
        << "SELECT g, repeat('x', 100) FROM generate_series(1, 2000000) g";
    QTest::newRow("MariaDB Connector/ODBC") << "maria"
                                            << "SELECT seq, REPEAT('x', 100) FROM seq_1_to_2000000";
}

// Regression: a server that went silent mid-result held zarno-export
// --read-timeout for as long as it stayed silent. The driver does not return
// from the cancel, so the run is given up on; the window's next run connects
// again.
void TestOdbcExport::silenceMidResult()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    const QString sentNothing = QStringLiteral(
        "the database sent nothing for 2 seconds (a longer read timeout waits longer)");
    const auto throughProxy = [&](const loopback::SilencingProxy &proxy) {
        pgtest::Server pg = m_pg;
        mariatest::Server maria = m_maria;
        pg.port = maria.port = QString::number(proxy.port());
        return engine == u"pg" ? odbctest::postgres(pg, "Fetch=100") : odbctest::mariadb(maria);
    };
    const int target = (engine == u"pg" ? m_pg.port : m_maria.port).toInt();

    // zarno-export --read-timeout.
    {
        loopback::SilencingProxy proxy(target);
        QVERIFY2(proxy.port() > 0, "cannot listen on loopback");
        SilentOnceFlowing silent(proxy);
        QTemporaryDir dir;
        const QString js = dir.filePath(QStringLiteral("silent.js"));
        QElapsedTimer timer;
        timer.start();
        const testsupport::ExporterRun run = testsupport::runExporter(
            {"--read-timeout", "2", "-d", QString::fromStdString(throughProxy(proxy)), "-s",
             statement, "-o", js});
        const qint64 waited = timer.elapsed();
        QVERIFY2(silent.wentSilent(), "the result ended before the server went silent");
        QVERIFY2(run.exitCode == 3, run.err.constData());
        QCOMPARE(QString::fromUtf8(run.err), "zarno-export: " + sentNothing + "\n");
        QVERIFY2(waited < 60000, qPrintable(QString::number(waited) + " ms"));
        QVERIFY(!QFile::exists(js));
    }

    // The window's dataset, whose next run connects again.
    loopback::SilencingProxy proxy(target);
    QVERIFY2(proxy.port() > 0, "cannot listen on loopback");
    TestDataset dataset;
    dataset.setDatabase(throughProxy(proxy));
    ConnectionSettings settings;
    settings.readTimeout = 2;
    dataset.setConnectionSettings(settings);
    dataset.setStatement(statement.toStdString());
    QString message = QStringLiteral("(no failure)");
    {
        SilentOnceFlowing silent(proxy);
        try {
            dataset.open();
        } catch (const QueryError &error) {
            message = QString::fromUtf8(error.what());
        }
        QVERIFY2(silent.wentSilent(), "the result ended before the server went silent");
    }
    QCOMPARE(message, sentNothing);
    dataset.close();
    dataset.setStatement("SELECT 7");
    FAIL_ON_THROW(dataset.open());
    QCOMPARE(testsupport::cellText(dataset, 0), QByteArray("7"));
}

void TestOdbcExport::stopEndsRun_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::newRow("psqlODBC") << "pg"
                              << "SELECT pg_sleep(60)";
    QTest::newRow("MariaDB Connector/ODBC") << "maria"
                                            << "SELECT SLEEP(60)";
}

// Stop in the window cancels a statement the server is still running
// (SQLCancel from the window's thread), long before the server would end it.
void TestOdbcExport::stopEndsRun()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    std::atomic<bool> done{false};
    auto session = std::make_shared<Session>();
    session->setDatabase(odbc(engine));
    auto run = std::make_shared<QueryTask>(session, statement.toStdString(), nullptr);
    run->start({}, [&done] { done.store(true); });
    // Long enough for the statement to be running on the server.
    QTest::qWait(1000);
    QVERIFY2(!done.load(), "the statement ended before it was stopped");
    run->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    const QueryTask::Outcome outcome = run->take();
    QCOMPARE(outcome.status, QueryTask::Outcome::Stopped);
}

QTEST_GUILESS_MAIN(TestOdbcExport)
#include "tst_odbcexport.moc"
