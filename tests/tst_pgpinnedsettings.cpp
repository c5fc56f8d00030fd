// The settings a PostgreSQL value's text form depends on (DateStyle,
// IntervalStyle, bytea_output, extra_float_digits, client_encoding) are the
// program's own while the rows are read, whatever the session's defaults and
// whatever the statements before the last one, or a previous run on the same
// connection, set: each of the three readings (the window's cursor, COPY in
// text and in binary) writes the same file, byte for byte. A statement that
// changes them itself (set_config()) is read as if it had not, or refused
// where its rows were printed as it ran.
#include "pgtestserver.h"
#include "testsupport.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QtTest>

namespace {

// Every column of `pinned` is one that COPY reads in the binary format;
// `pinned_text` adds types that send it to the text format.
const char *const kTables =
    "DROP TABLE IF EXISTS pinned; DROP TABLE IF EXISTS pinned_text;\n"
    "CREATE TABLE pinned (by bytea, d date, ts timestamp, f8 float8, big float8, num numeric,\n"
    "    txt text);\n"
    "INSERT INTO pinned VALUES ('\\x00ff41', '2020-02-29', '2020-02-29 13:04:05',\n"
    "    100000000000000.5, 1.7976931348623157e308, 1.50, 'Zoë');\n"
    "CREATE TABLE pinned_text AS SELECT *, interval '1 day 02:03:04' AS iv, 0.1::float4 AS f4,\n"
    "    timestamptz '2020-02-29 12:00:00+00' AS tz FROM pinned";

const char *const kHeader =
    "/* Created by Zarno - JavaScript generator\r\n"
    "   by the Zarno developers, for data that travels without a database\r\n";

const char *const kPinnedRecords =
    "record0[0] = \"\\x00\\xFFA\"; record1[0] = \"2/29/20\"; record2[0] = \"2/29/20 1:04:05 PM\"; "
    "record3[0] = \"100000000000001\"; record4[0] = \"1.79769313486232E308\"; "
    "record5[0] = \"1.5\"; record6[0] = \"Zoë\"; \r\n";

const char *const kPinnedTextRecords =
    "record0[0] = \"\\x00\\xFFA\"; record1[0] = \"2/29/20\"; record2[0] = \"2/29/20 1:04:05 PM\"; "
    "record3[0] = \"100000000000001\"; record4[0] = \"1.79769313486232E308\"; "
    "record5[0] = \"1.5\"; record6[0] = \"Zoë\"; record7[0] = \"1 day 02:03:04\"; "
    "record8[0] = \"0.1\"; record9[0] = \"2/29/20 12:00:00 PM\"; \r\n";

// The session's own defaults, as a libpq address can give them: what RESET
// ALL goes back to.
const char *const kOddDefaults = " options='-c DateStyle=German -c IntervalStyle=iso_8601 "
                                 "-c bytea_output=escape -c extra_float_digits=0'";

// Every text form the program pins, set otherwise.
const char *const kOddSettings =
    "SET DateStyle TO 'German'; SET IntervalStyle TO 'iso_8601'; SET bytea_output TO 'escape'; "
    "SET extra_float_digits TO 0; SET client_encoding TO 'LATIN1'; ";

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestPgPinnedSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cellsKeepTheirText_data();
    void cellsKeepTheirText();
    void statementChangesItsOwnSettings_data();
    void statementChangesItsOwnSettings();

private:
    pgtest::Server m_server;
};

void TestPgPinnedSettings::initTestCase()
{
    pgtest::isolateFromUserSettings(); // the session's TimeZone is UTC
    m_server = pgtest::fixtureServer();
    QVERIFY2(m_server.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    QVERIFY(pgtest::runSql(m_server, kTables));
}

void TestPgPinnedSettings::cellsKeepTheirText_data()
{
    QTest::addColumn<QString>("options");  // added to the address
    QTest::addColumn<QString>("previous"); // a run before, on the same connection
    QTest::addColumn<QString>("before");   // statements before the query
    QTest::addColumn<QString>("table");
    QTest::addColumn<ResultReading>("reading");
    const struct
    {
        const char *name;
        QString options, previous, before;
    } settings[] = {
        {"no settings", "", "", ""},
        {"SET before the query", "", "", kOddSettings},
        {"SET SESSION", "", "",
         "SET SESSION DateStyle = 'SQL, DMY'; SET SESSION IntervalStyle = sql_standard; "
         "SET SESSION bytea_output = escape; SET SESSION extra_float_digits = 3; "},
        {"SET LOCAL", "", "",
         "SET LOCAL DateStyle = 'Postgres, DMY'; SET LOCAL IntervalStyle = postgres_verbose; "
         "SET LOCAL bytea_output = escape; SET LOCAL extra_float_digits = -15; "},
        {"set_config() in a query before", "", "",
         "SELECT set_config('DateStyle', 'German', false), "
         "set_config('bytea_output', 'escape', true), set_config('extra_float_digits', '0', "
         "false); "},
        {"session defaults", kOddDefaults, "", ""},
        {"RESET ALL to the session defaults", kOddDefaults, "", "RESET ALL; "},
        {"own transaction after a previous run's SET", "", kOddSettings, "BEGIN; "},
        {"SET, then COMMIT", "", "", kOddSettings + QStringLiteral("COMMIT; ")},
    };
    const struct
    {
        const char *name, *table;
        ResultReading reading;
    } paths[] = {
        {"window", "pinned", ResultReading::Browse},
        {"window, more types", "pinned_text", ResultReading::Browse},
        {"binary COPY", "pinned", ResultReading::OnePass},
        {"text COPY", "pinned_text", ResultReading::OnePass},
    };
    for (const auto &setting : settings)
        for (const auto &path : paths)
            QTest::addRow("%s, %s", setting.name, path.name)
                << setting.options << setting.previous << setting.before << path.table
                << path.reading;
}

// Regression: a SET before the last statement changed the cells of the
// window and of text COPY (`\000` for a byte 0, "29.02.2020", floats rounded
// to 15 digits or not read at all) but not of binary COPY.
void TestPgPinnedSettings::cellsKeepTheirText()
{
    QFETCH(QString, options);
    QFETCH(QString, previous);
    QFETCH(QString, before);
    QFETCH(QString, table);
    QFETCH(ResultReading, reading);
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server) + options.toStdString());
    if (!previous.isEmpty()) {
        dataset.setStatement(previous.toStdString());
        dataset.open();
        dataset.close();
    }
    dataset.setReading(reading);
    dataset.setStatement((before + "SELECT * FROM " + table).toStdString());
    dataset.open();
    if (reading == ResultReading::OnePass)
        QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor()); // it did stream
    QTemporaryDir dir;
    const QByteArray file =
        testsupport::exportToFile(dataset, dir.filePath(QStringLiteral("pinned.js")));
    const bool wide = table == u"pinned_text";
    const int fields = wide ? 10 : 7;
    QByteArray expected = QByteArray(kHeader) +
                          "   Database information: Fields:  " + QByteArray::number(fields) +
                          "\r\n" + "                               Records: 1 */\r\n\r\n" +
                          "var fields =" + QByteArray::number(fields) + ";\r\nvar recs =1;\r\n";
    for (int field = 0; field < fields; ++field)
        expected += "var record" + QByteArray::number(field) + " = new Array(recs); \r\n";
    expected += "/* */ \r\n";
    expected += wide ? kPinnedTextRecords : kPinnedRecords;
    QVERIFY2(file == expected, file.constData());
}

void TestPgPinnedSettings::statementChangesItsOwnSettings_data()
{
    QTest::addColumn<QString>("statement"); // %1: a condition that changes settings
    QTest::addColumn<ResultReading>("reading");
    QTest::addColumn<bool>("refused");
    const struct
    {
        const char *name, *condition;
    } changes[] = {
        {"DateStyle", "set_config('DateStyle', 'German', false) IS NOT NULL"},
        {"IntervalStyle, bytea_output", "set_config('IntervalStyle', 'iso_8601', false) || "
                                        "set_config('bytea_output', 'escape', true) <> ''"},
        {"extra_float_digits", "set_config('extra_float_digits', '-3', false) IS NOT NULL"},
    };
    const struct
    {
        const char *name, *statement;
        ResultReading reading;
        bool refused;
    } paths[] = {
        {"window", "SELECT * FROM pinned_text WHERE %1", ResultReading::Browse, false},
        {"batch", "SELECT * FROM pinned_text WHERE %1", ResultReading::OnePass, false},
        // Printed as the statement ran: refused rather than read wrong.
        {"kept rows", "UPDATE pinned_text SET txt = txt WHERE %1 RETURNING *",
         ResultReading::OnePass, true},
    };
    for (const auto &change : changes)
        for (const auto &path : paths)
            QTest::addRow("%s, %s", change.name, path.name)
                << QString::fromLatin1(path.statement).arg(QLatin1String(change.condition))
                << path.reading << path.refused;
}

// Regression: set_config() in the last statement itself changed the cells
// printed after it ran ("29.02.2020", 1E+14 for 100000000000000.5, an
// interval as "P1DT2H3M4S", bytea as escapes).
void TestPgPinnedSettings::statementChangesItsOwnSettings()
{
    QFETCH(QString, statement);
    QFETCH(ResultReading, reading);
    QFETCH(bool, refused);
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server));
    dataset.setReading(reading);
    dataset.setStatement(statement.toStdString());
    if (refused) {
        try {
            dataset.open();
            QFAIL("the statement's cells were read although it changed how they print");
        } catch (const QueryError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(u"changed a setting"), error.what());
        }
        return;
    }
    dataset.open();
    QTemporaryDir dir;
    const QByteArray file =
        testsupport::exportToFile(dataset, dir.filePath(QStringLiteral("own.js")));
    QVERIFY2(file.endsWith(kPinnedTextRecords), file.constData());
}

QTEST_GUILESS_MAIN(TestPgPinnedSettings)
#include "tst_pgpinnedsettings.moc"
