// Exports from a real PostgreSQL server: Node.js loads the file and every
// value is compared with what the server holds, and a server that goes away
// in the middle of an export leaves no file behind.
#include "pgtestserver.h"
#include "testsupport.h"

#include "control/exporttask.h"
#include "control/gridloader.h"
#include "control/querytask.h"
#include "export/celltext.h"
#include "export/exportformat.h"
#include "export/exportjob.h"
#include "testdataset.h"
#include "query/queryerror.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The server processes of the sessions a test stopped (SIGSTOP); whatever
// happens, they are continued.
class StoppedBackends
{
public:
    explicit StoppedBackends(QList<pid_t> pids) : m_pids(std::move(pids))
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
    }
    ~StoppedBackends() { continueAll(); }
    StoppedBackends(const StoppedBackends &) = delete;
    StoppedBackends &operator=(const StoppedBackends &) = delete;

    qsizetype count() const { return m_pids.size(); }
    void continueAll()
    {
        for (pid_t pid : std::exchange(m_pids, {}))
            ::kill(pid, SIGCONT);
    }

private:
    QList<pid_t> m_pids;
};

} // namespace

namespace {

// One column of every kind the server's types map to; a row of NULLs last.
const char *const kEverything =
    "DROP TABLE IF EXISTS everything;\n"
    "CREATE TABLE everything (id int PRIMARY KEY, i2 int2, i8 int8, o oid, f4 float4, f8 float8,\n"
    "    num numeric, m money, b bool, d date, t time, ts timestamp, tz timestamptz, txt text,\n"
    "    vc varchar(20), bp char(6), nm name, js json, jb jsonb, u uuid, by bytea, iv interval);\n"
    "INSERT INTO everything VALUES\n"
    " (1, -32768, 9223372036854775807, 4294967295, 0.5, 2.5, 12.50, 1234567.89, true,\n"
    "  '2024-03-05', '13:04:05', '2024-03-05 00:00:00', '2024-03-05 23:30:00+00',\n"
    "  E'quote \" backslash \\\\ LF\\n CR\\r U+2028 \\u2028 </script> emoji \\U0001F600', 'Zoë', "
    "'ab',\n"
    "  'pg', '{\"a\": [1, \"x\"]}', '{\"b\": null}', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',\n"
    "  '\\x00ff0a225c41', '1 day'),\n"
    " (2, 0, -1, 0, -0.125, 1234.5678, 3.14159, -3, false, '1999-12-31', '00:00:00',\n"
    "  '1999-12-31 23:59:59.9', '2000-01-01 12:00:00+00', '', '', '', '', 'null', '[]',\n"
    "  '00000000-0000-0000-0000-000000000000', '', '00:00:01'),\n"
    " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL,\n"
    "  NULL, NULL, NULL, NULL, NULL, NULL)";

// The server's own rendering of each cell's expected text, column by column
// in the table's order; bytea as hex.
const char *const kExpected =
    "SET TimeZone TO 'UTC'; SET extra_float_digits TO 0;\n"
    "SELECT id::text, coalesce(i2::text, ''), coalesce(i8::text, ''), coalesce(o::text, ''),\n"
    "    coalesce(f4::text, ''), coalesce(f8::text, ''), coalesce(trim_scale(num)::text, ''),\n"
    "    coalesce(trim_scale(m::numeric)::text, ''),\n"
    "    coalesce(CASE WHEN b THEN 'True' WHEN NOT b THEN 'False' END, ''),\n"
    "    coalesce(to_char(d, 'FMMM/FMDD/YY'), ''),\n"
    "    coalesce(to_char('2000-01-01'::date + t, 'FMHH12:MI:SS AM'), ''),\n"
    "    coalesce(to_char(ts, 'FMMM/FMDD/YY') || CASE WHEN date_trunc('second', ts)::time <> "
    "'00:00'\n"
    "             THEN to_char(ts, ' FMHH12:MI:SS AM') ELSE '' END, ''),\n"
    "    coalesce(to_char(tz, 'FMMM/FMDD/YY') || CASE WHEN tz::time <> '00:00'\n"
    "             THEN to_char(tz, ' FMHH12:MI:SS AM') ELSE '' END, ''),\n"
    "    coalesce(txt, ''), coalesce(vc::text, ''), coalesce(format('%s', bp), ''),\n"
    "    coalesce(nm::text, ''), coalesce(js::text, ''), coalesce(jb::text, ''),\n"
    "    coalesce(u::text, ''), coalesce(encode(by, 'hex'), ''), coalesce(iv::text, '')\n"
    "FROM everything ORDER BY id";

constexpr int kByteaColumn = 20;

// Values at the edges of each type's text form: every character the COPY
// format escapes, infinities, BC dates, numbers past a double's range.
const char *const kAwkward =
    "DROP TABLE IF EXISTS awkward;\n"
    "CREATE TABLE awkward (id int, txt text, i8 int8, f8 float8, num numeric, d date,\n"
    "    ts timestamp, by bytea, b bool);\n"
    "INSERT INTO awkward VALUES\n"
    " (1, E'tab\\there\\nLF\\rCR \\\\N \\\\ \\b\\f\\v \\x01\\x7f end', -9223372036854775808,\n"
    "  'Infinity', 'NaN', 'infinity', 'infinity', '\\x5c4e09', true),\n"
    " (2, '\\N', 0, '-Infinity', 'Infinity', '-infinity', '-infinity', '\\x', false),\n"
    " (3, '', 1, 'NaN', '-Infinity', '0044-03-15 BC', '0044-03-15 12:00:00.5 BC', NULL, NULL),\n"
    " (4, NULL, NULL, -0.0, 1e400, '5874897-12-31', '294276-12-31 23:59:59.999999', '\\x00', "
    "NULL),\n"
    " (5, repeat('x', 100000), 42, 1e308, -0.000000000000000000000000000001, '2000-01-01',\n"
    "  '2000-01-01 00:00:00', decode(repeat('00ff', 50000), 'hex'), true)";

// Times at the end of a day, one table that binary COPY reads and one whose
// timetz column sends COPY to text, each with noon and midnight beside them.
const char *const kEndsOfDay =
    "DROP TABLE IF EXISTS endofday;\n"
    "CREATE TABLE endofday (t time, rounded time, noon time, midnight time);\n"
    "INSERT INTO endofday VALUES ('24:00:00', '23:59:59.9999995', '12:00:00', '00:00:00');\n"
    "DROP TABLE IF EXISTS endofdayzoned;\n"
    "CREATE TABLE endofdayzoned (t time, tz timetz, noon time);\n"
    "INSERT INTO endofdayzoned VALUES ('24:00:00', '24:00:00+02', '12:00:00')";

// Dates over the whole range the server takes (days around 2000 one by one,
// the rest in long strides), timestamps with fractions, numbers of every
// scale and sign: each read both as text and in the binary format.
const char *const kSpread =
    "DROP TABLE IF EXISTS spread;\n"
    "CREATE TABLE spread AS\n"
    "SELECT d, d + (i * 7919 * 104729 % 86400000000) * interval '1 microsecond' AS ts,\n"
    "       time '00:00' + (i * 7919 * 104729 % 86400000000) * interval '1 microsecond' AS t,\n"
    "       round((i * 104729 % 1000003 - 500001) / 10::numeric ^ (i % 13), (i % 17)::int) AS "
    "num,\n"
    "       (i * 104729 % 1000003 - 500001) * 10::numeric ^ (i % 40) AS big,\n"
    "       (i * 104729 % 1000003 - 500001) / 10::float8 ^ (i % 19) AS f8, (i % 65536 - "
    "32768)::int2 AS i2\n"
    "FROM (SELECT row_number() OVER () AS i, d FROM (\n"
    "    SELECT date '1899-12-01' + generate_series(0, 73800) AS d\n"
    "    UNION ALL SELECT '4713-01-01 BC'::date + g FROM generate_series(0, 105000000, 997) g\n"
    "    UNION ALL SELECT date '0001-01-01' + g FROM generate_series(-800, 800) g) days) numbered";

// With ISO values: the server's rendering of each column of `everything`, by
// name. Times keep their fraction of a second without trailing zeros
// (to_char's microseconds, trimmed); numbers have '.' whatever the region.
const std::map<QString, const char *> kIsoExpected = {
    {"id", "id::text"},
    {"i2", "coalesce(i2::text, '')"},
    {"i8", "coalesce(i8::text, '')"},
    {"o", "coalesce(o::text, '')"},
    {"f4", "coalesce(f4::text, '')"},
    {"f8", "coalesce(f8::text, '')"},
    {"num", "coalesce(trim_scale(num)::text, '')"},
    {"m", "coalesce(trim_scale(m::numeric)::text, '')"},
    {"b", "coalesce(CASE WHEN b THEN 'True' WHEN NOT b THEN 'False' END, '')"},
    {"d", "coalesce(to_char(d, 'YYYY-MM-DD'), '')"},
    {"t", "coalesce(rtrim(rtrim(to_char('2000-01-01'::date + t, 'HH24:MI:SS.US'), '0'), '.'), '')"},
    {"ts", "coalesce(rtrim(rtrim(to_char(ts, 'YYYY-MM-DD\"T\"HH24:MI:SS.US'), '0'), '.'), '')"},
    {"tz", "coalesce(rtrim(rtrim(to_char(tz, 'YYYY-MM-DD\"T\"HH24:MI:SS.US'), '0'), '.'), '')"},
    {"txt", "coalesce(txt, '')"},
    {"vc", "coalesce(vc::text, '')"},
    {"bp", "coalesce(format('%s', bp), '')"},
    {"nm", "coalesce(nm::text, '')"},
    {"js", "coalesce(js::text, '')"},
    {"jb", "coalesce(jb::text, '')"},
    {"u", "coalesce(u::text, '')"},
    {"by", "coalesce(encode(by, 'hex'), '')"},
    {"iv", "coalesce(iv::text, '')"},
};

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestPgExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nodeReadsWhatTheServerHolds();
    void isoValuesPrefixAndNames_data();
    void isoValuesPrefixAndNames();
    void onePassWritesTheSameFile_data();
    void onePassWritesTheSameFile();
    void endOfDayIsNotNoon_data();
    void endOfDayIsNotNoon();
    void abandonedOnePassKeepsNothing();
    void serverStoppedDuringExport_data();
    void serverStoppedDuringExport();
    void stoppedBackendTimesOut_data();
    void stoppedBackendTimesOut();
    void stopEndsRunOnStoppedBackend();
    void cancelEndsExportOnStoppedBackend();
    void exporterReadTimeout();
    void serverCrashDuringExportIsOneLine();

private:
    // The server processes of the sessions named `application`.
    QList<pid_t> backends(const QString &application);

    pgtest::Server m_server;
};

void TestPgExport::initTestCase()
{
    pgtest::isolateFromUserSettings();
    m_server = pgtest::fixtureServer();
    QVERIFY2(m_server.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    QVERIFY(pgtest::runSql(m_server, kEverything));
    QVERIFY(pgtest::runSql(m_server, kAwkward));
    QVERIFY(pgtest::runSql(m_server, kSpread));
    QVERIFY(pgtest::runSql(m_server, kEndsOfDay));
}

void TestPgExport::nodeReadsWhatTheServerHolds()
{
    QTemporaryDir dir;
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server));
    dataset.setStatement("SET TimeZone TO 'UTC'; SELECT * FROM everything ORDER BY id");
    dataset.open();
    testsupport::exportToFile(dataset, dir.filePath(QStringLiteral("everything.js")));
    bool ok = false;
    QJsonObject loaded =
        QJsonDocument::fromJson(
            testsupport::loadJsWithNode(dir.filePath(QStringLiteral("everything.js")), &ok))
            .object();
    QVERIFY2(ok, "node could not load the file");

    TestDataset expected;
    expected.setDatabase(pgtest::database(m_server));
    expected.setStatement(kExpected);
    expected.open();
    QCOMPARE(loaded.value("fields").toInt(), expected.fieldCount());
    QCOMPARE(loaded.value("recs").toInt(), 3);
    QJsonArray columns = loaded.value("cols").toArray();
    int row = 0;
    for (expected.first(); !expected.eof(); expected.next(), ++row) {
        for (int field = 0; field < expected.fieldCount(); ++field) {
            QJsonArray units = columns.at(field).toArray().at(row).toArray();
            std::string_view want = expected.cell(field).bytes;
            QByteArray wantBytes(want.data(), qsizetype(want.size()));
            QString where = QStringLiteral("row %1, field %2").arg(row).arg(field);
            if (field == kByteaColumn)
                QVERIFY2(testsupport::codeUnitsAsHex(units) == wantBytes, qPrintable(where));
            else
                QVERIFY2(testsupport::codeUnitsAsText(units) == QString::fromUtf8(wantBytes),
                         qPrintable(where + QStringLiteral(": ") + testsupport::codeUnitsAsText(units) +
                                    QStringLiteral(" != ") + QString::fromUtf8(wantBytes)));
        }
    }
    QCOMPARE(row, 3);
}

void TestPgExport::isoValuesPrefixAndNames_data()
{
    QTest::addColumn<ResultReading>("reading");
    QTest::addColumn<QString>("columns");
    QTest::newRow("window, every kind") << ResultReading::Browse << "*";
    QTest::newRow("window, reordered") << ResultReading::Browse << "ts, d, id, f8, t";
    QTest::newRow("binary COPY") << ResultReading::OnePass
                                 << "id, i2, i8, o, f8, num, b, d, t, ts, txt, vc, bp, nm, by";
    QTest::newRow("text COPY") << ResultReading::OnePass << "*";
}

// The .js options on a real server, written in a German program: Node.js
// loads the prefixed file, its field names are the result's, and every value
// is the server's own ISO 8601 and '.' rendering.
void TestPgExport::isoValuesPrefixAndNames()
{
    QFETCH(ResultReading, reading);
    QFETCH(QString, columns);
    QTemporaryDir dir;
    const QString js = dir.filePath(QStringLiteral("iso.js"));
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server));
    dataset.setReading(reading);
    // A plain scan, so that one pass streams it with COPY: the rows come in
    // the order they were inserted, which is id's.
    dataset.setStatement("SET TimeZone TO 'UTC'; SELECT " + columns.toStdString() +
                         " FROM everything");
    dataset.open();
    QStringList names;
    const QJsonObject loaded = testsupport::exportIsoForNode(dataset, js, "pg_", &names);
    QVERIFY2(!loaded.isEmpty(), "node could not load the file");
    QCOMPARE(loaded.value("names").toVariant().toStringList(), names);

    QStringList renderings;
    for (const QString &name : names)
        renderings << QString::fromLatin1(kIsoExpected.at(name));
    TestDataset expected;
    expected.setDatabase(pgtest::database(m_server));
    expected.setStatement("SET TimeZone TO 'UTC'; SET extra_float_digits TO 0; SELECT " +
                          renderings.join(", ").toStdString() + " FROM everything ORDER BY id");
    expected.open();
    QCOMPARE(loaded.value("fields").toInt(), expected.fieldCount());
    QCOMPARE(loaded.value("recs").toInt(), 3);
    const QString difference = testsupport::differenceFromRenderings(
        loaded.value("cols").toArray(), expected, names, {"by"}, false, 3);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPgExport::onePassWritesTheSameFile_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("every kind") << "SELECT * FROM everything";
    QTest::newRow("awkward values") << "SELECT * FROM awkward";
    QTest::newRow("spread of dates, times and numbers") << "SELECT * FROM spread";
    QTest::newRow("some columns, reordered") << "SELECT by, id, txt FROM awkward";
    QTest::newRow("after other statements")
        << "CREATE TEMP TABLE t AS SELECT * FROM awkward; SELECT * FROM t";
}

// The batch exporter streams a plain scan of one table; the file is the one
// the window's scrollable reading gives, byte for byte.
void TestPgExport::onePassWritesTheSameFile()
{
    QFETCH(QString, statement);
    QTemporaryDir dir;
    QByteArray files[2];
    for (ResultReading reading : {ResultReading::Browse, ResultReading::OnePass}) {
        TestDataset dataset;
        dataset.setDatabase(pgtest::database(m_server));
        dataset.setReading(reading);
        dataset.setStatement("SET TimeZone TO 'UTC'; " + statement.toStdString());
        dataset.open();
        if (reading == ResultReading::OnePass)
            QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor()); // it did stream
        files[int(reading)] = testsupport::exportToFile(
            dataset, dir.filePath(QStringLiteral("out%1.js").arg(int(reading))));
    }
    QVERIFY(files[0].contains("var recs ="));
    QVERIFY2(files[0] == files[1], "the streamed file differs");
}

void TestPgExport::endOfDayIsNotNoon_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<ResultReading>("reading");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QStringList plain{"24:00:00", "24:00:00", "12:00:00 PM", "12:00:00 AM"};
    const QStringList zoned{"24:00:00", "24:00:00+02", "12:00:00 PM"};
    QTest::newRow("window, en_US") << "endofday" << ResultReading::Browse << us << plain;
    QTest::newRow("window, C") << "endofday" << ResultReading::Browse << QLocale::c() << plain;
    QTest::newRow("binary COPY, en_US") << "endofday" << ResultReading::OnePass << us << plain;
    QTest::newRow("window with timetz, en_US")
        << "endofdayzoned" << ResultReading::Browse << us << zoned;
    QTest::newRow("text COPY, en_US") << "endofdayzoned" << ResultReading::OnePass << us << zoned;
    QTest::newRow("binary COPY, de_DE")
        << "endofday" << ResultReading::OnePass << QLocale(QLocale::German, QLocale::Germany)
        << QStringList{"24:00:00", "24:00:00", "12:00:00", "00:00:00"};
}

// Regression: time '24:00:00' was written as noon ("12:00:00 PM") in a
// 12-hour layout, on every reading of a PostgreSQL result.
void TestPgExport::endOfDayIsNotNoon()
{
    QFETCH(QString, table);
    QFETCH(ResultReading, reading);
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server));
    dataset.setReading(reading);
    dataset.setStatement("SELECT * FROM " + table.toStdString());
    dataset.open();
    if (reading == ResultReading::OnePass)
        QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor()); // it did stream
    QCOMPARE(dataset.fieldCount(), texts.size());
    const CellFormat format(locale);
    QStringList written;
    for (int field = 0; field < dataset.fieldCount(); ++field) {
        std::string text;
        format.append(text, dataset.cell(field));
        written << QString::fromStdString(text);
    }
    QCOMPARE(written, texts);
}

// A one-pass result closed halfway (a failed write, say) leaves the
// connection ready, and the statements before it keep their effects.
void TestPgExport::abandonedOnePassKeepsNothing()
{
    QVERIFY(pgtest::runSql(m_server, "DROP TABLE IF EXISTS marks; CREATE TABLE marks (n int);"
                                     "DROP TABLE IF EXISTS many;"
                                     "CREATE TABLE many AS SELECT g AS n FROM "
                                     "generate_series(1, 200000) g"));
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server));
    dataset.setReading(ResultReading::OnePass);
    dataset.setStatement("INSERT INTO marks VALUES (7); SELECT n FROM many");
    dataset.open();
    QCOMPARE(dataset.recordCount(), 200000);
    QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor());
    for (int i = 0; i < 1000; ++i)
        dataset.next();
    QCOMPARE(dataset.cell(0).integer, 1001);
    dataset.close();

    // Never committed: the INSERT is undone with the abandoned run.
    dataset.setStatement("SELECT count(*) FROM marks WHERE n = 7");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 0);
}

// The export reads past what the server sent before it stopped: the failure
// carries the server's message and no file, not even a temporary one, stays.
void TestPgExport::serverStoppedDuringExport_data()
{
    QTest::addColumn<ResultReading>("reading");
    QTest::newRow("window's reading") << ResultReading::Browse;
    QTest::newRow("batch exporter's one pass") << ResultReading::OnePass;
}

void TestPgExport::serverStoppedDuringExport()
{
    QFETCH(ResultReading, reading);
    QTemporaryDir state, out;
    QVERIFY(pgtest::controlServer(QStringLiteral("start"), state.path()));
    auto stopServer =
        qScopeGuard([&] { pgtest::controlServer(QStringLiteral("stop"), state.path()); });
    pgtest::Server server = pgtest::readServer(state.path());
    QVERIFY(pgtest::runSql(server, "CREATE TABLE big AS SELECT g AS n, repeat('x', 50) AS pad "
                                   "FROM generate_series(1, 100000) g"));

    TestDataset dataset;
    dataset.setDatabase(pgtest::database(server));
    dataset.setReading(reading);
    dataset.setStatement("SELECT * FROM big");
    dataset.open();
    QString target = out.filePath(QStringLiteral("big.js"));
    ExportJob job(dataset.result(), target.toStdString());
    bool stopped = false;
    job.onProgress = [&](int) {
        if (!stopped)
            stopped = pgtest::controlServer(QStringLiteral("stop"), state.path());
    };
    try {
        job.run(CellFormat(QLocale::c()));
        QFAIL("the export went on without its server");
    } catch (const QueryError &error) {
        QVERIFY2(std::string_view(error.what()).size() > 0, "empty message");
        qInfo("export failed with: %s", error.what());
    }
    QVERIFY(stopped);
    QVERIFY2(!QFile::exists(target), "a half-written file was left");
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QList<pid_t> TestPgExport::backends(const QString &application)
{
    QList<pid_t> pids;
    TestDataset activity;
    activity.setDatabase(pgtest::database(m_server));
    activity.setStatement("SELECT pid FROM pg_stat_activity WHERE application_name = '" +
                          application.toStdString() + "'");
    activity.open();
    for (; !activity.eof(); activity.next())
        pids.append(pid_t(activity.cell(0).integer));
    return pids;
}

void TestPgExport::stoppedBackendTimesOut_data()
{
    QTest::addColumn<ResultReading>("reading");
    QTest::newRow("window's reading") << ResultReading::Browse;
    QTest::newRow("batch exporter's one pass") << ResultReading::OnePass;
}

// Regression: a server process that stopped mid-export held the export for
// as long as it was stopped. With read_timeout in the address the export
// fails saying so, the previous file stays, and the next run connects again.
void TestPgExport::stoppedBackendTimesOut()
{
    QFETCH(ResultReading, reading);
    QVERIFY(pgtest::runSql(m_server, "DROP TABLE IF EXISTS stalled; CREATE TABLE stalled AS "
                                     "SELECT g AS n, repeat('x', 50) AS pad "
                                     "FROM generate_series(1, 300000) g"));
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("stalled.js"));
    testsupport::writeAll(target, "previous export\n");
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server) +
                        " application_name=zarno_stalled read_timeout=2");
    dataset.setReading(reading);
    dataset.setStatement("SELECT * FROM stalled");
    dataset.open();
    StoppedBackends stopped(backends(QStringLiteral("zarno_stalled")));
    QVERIFY(stopped.count() > 0);

    ExportJob job(dataset.result(), target.toStdString());
    QString message = QStringLiteral("(no failure)");
    try {
        job.run(CellFormat(QLocale::c()));
    } catch (const QueryError &error) {
        message = QString::fromUtf8(error.what());
    }
    QVERIFY2(message.startsWith(u"the database server at host="), qPrintable(message));
    QVERIFY2(message.endsWith(u" application_name=zarno_stalled sent nothing for 2 seconds (a "
                              u"longer read timeout waits longer)"),
             qPrintable(message));
    QVERIFY2(!message.contains(m_server.password), "the password is in the message");
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));

    stopped.continueAll();
    dataset.close();
    dataset.setStatement("SELECT 7");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 7);
}

// Regression: Stop sent a cancel request that a stopped server process never
// answers, and the run waited for it. The run now ends as stopped, and the
// connection it leaves is opened again for the next run.
void TestPgExport::stopEndsRunOnStoppedBackend()
{
    const std::string database = pgtest::database(m_server) + " application_name=zarno_stop";
    auto session = std::make_shared<Session>();
    session->setDatabase(database);
    session->run("SELECT 1", ResultReading::Browse)->commit();
    StoppedBackends stopped(backends(QStringLiteral("zarno_stop")));
    QVERIFY(stopped.count() > 0);

    std::atomic<bool> done{false};
    auto run = std::make_shared<QueryTask>(session, "SELECT count(*) FROM generate_series(1, 10)",
                                           nullptr);
    run->start({}, [&done] { done.store(true); });
    // Long enough for the run to be waiting on the server rather than still
    // picking up its connection.
    QTest::qWait(500);
    run->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    QueryTask::Outcome outcome = run->take();
    QCOMPARE(outcome.status, QueryTask::Outcome::Stopped);
    QVERIFY2(!run->givenUp(), "the run was abandoned instead of interrupted");

    stopped.continueAll();
    const std::unique_ptr<Result> next = session->run("SELECT 8", ResultReading::Browse);
    QCOMPARE(next->cursor().cell(0).integer, 8);
}

// Regression: Cancel waited for the next record, which a stopped server
// process never sends. The export ends as cancelled, the previous file stays.
void TestPgExport::cancelEndsExportOnStoppedBackend()
{
    QVERIFY(pgtest::runSql(m_server, "DROP TABLE IF EXISTS held; CREATE TABLE held AS "
                                     "SELECT g AS n, repeat('x', 50) AS pad "
                                     "FROM generate_series(1, 300000) g"));
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("held.js"));
    testsupport::writeAll(target, "previous export\n");
    TestDataset dataset;
    dataset.setDatabase(pgtest::database(m_server) + " application_name=zarno_held");
    dataset.setStatement("SELECT * FROM held");
    dataset.open();
    const std::shared_ptr<GridLoader> loader =
        testsupport::gridLoader(dataset);
    StoppedBackends stopped(backends(QStringLiteral("zarno_held")));
    QVERIFY(stopped.count() > 0);

    // The export waits for the grid's rows, which the stopped server never sends.
    const auto run = testsupport::cancelExportWhileServerIsSilent(loader, target);
    QVERIFY(run->wasCancelled());
    QVERIFY(!run->failure());
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));

    stopped.continueAll();
    loader->stop();
    dataset.close();
    dataset.setStatement("SELECT 9");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 9);
}

// zarno-export --read-timeout reaches the connection: a statement that sends
// nothing for longer fails, and the previous file stays.
void TestPgExport::exporterReadTimeout()
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("slow.js"));
    testsupport::writeAll(target, "previous export\n");
    QProcess exporter;
    exporter.start(testsupport::exporterPath(),
                   {QStringLiteral("--database"),
                    QString::fromStdString(pgtest::database(m_server)),
                    QStringLiteral("--read-timeout"), QStringLiteral("2"), QStringLiteral("--sql"),
                    QStringLiteral("SELECT pg_sleep(60)"), QStringLiteral("--output"), target});
    QVERIFY(exporter.waitForFinished(120000));
    QCOMPARE(exporter.exitCode(), 3); // the statement failed
    const QString errors = QString::fromUtf8(exporter.readAllStandardError());
    QVERIFY2(errors.endsWith(u" sent nothing for 2 seconds (a longer read timeout waits longer)\n"),
             qPrintable(errors));
    QVERIFY2(!errors.contains(m_server.password), "the password is in the message");
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));
}

// Regression: a server that crashed mid-export gave a WARNING line from libpq,
// the message over three lines, and "connection not open" up to eight times.
void TestPgExport::serverCrashDuringExportIsOneLine()
{
    QTemporaryDir state, out;
    QVERIFY(pgtest::controlServer(QStringLiteral("start"), state.path()));
    auto stopServer =
        qScopeGuard([&] { pgtest::controlServer(QStringLiteral("stop"), state.path()); });
    const pgtest::Server server = pgtest::readServer(state.path());
    QVERIFY(pgtest::runSql(server, "CREATE TABLE big AS SELECT g AS n, repeat('x', 50) AS pad "
                                   "FROM generate_series(1, 300000) g"));

    // The exporter writes into a pipe that nobody reads yet, so it stops
    // there mid-export, its server cursor holding most of the rows.
    const QByteArray pipe = out.filePath(QStringLiteral("rows")).toUtf8();
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    // Open for reading first, without waiting, or opening it to write would wait.
    const int rows = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(rows >= 0);
    auto closeRows = qScopeGuard([rows] { ::close(rows); });
    QProcess exporter;
    exporter.setStandardOutputFile(QString::fromUtf8(pipe));
    exporter.start(testsupport::exporterPath(),
                   {"-d", QString::fromStdString(pgtest::database(server)), "-s",
                    "SELECT n, pad FROM big WHERE n > 0", "-o", "-"});
    QVERIFY(::fcntl(rows, F_SETFL, 0) == 0);
    char block[1 << 16];
    QVERIFY2(::read(rows, block, 100) > 0, "the export wrote nothing");

    // Another backend killed: the server ends every session (a WARNING to
    // each) and starts again.
    std::string victimPid;
    {
        TestDataset victim;
        victim.setDatabase(pgtest::database(server));
        victim.setStatement("SELECT pg_backend_pid()::text");
        victim.open();
        victimPid = std::string(victim.cell(0).bytes);
        QVERIFY(::kill(std::stoi(victimPid), SIGKILL) == 0);
    }
    bool restarted = false;
    for (int attempt = 0; attempt < 300 && !restarted; ++attempt) {
        QTest::qWait(200);
        restarted = pgtest::runSql(server, "SELECT 1");
    }
    QVERIFY2(restarted, "the server did not start again");
    while (::read(rows, block, sizeof block) > 0) {
    }
    QVERIFY(exporter.waitForFinished(120000));
    QCOMPARE(exporter.exitCode(), 3);
    QCOMPARE(exporter.readAllStandardError(),
             QByteArray("zarno-export: server closed the connection unexpectedly This probably "
                        "means the server terminated abnormally before or while processing the "
                        "request.\n"));
}

QTEST_GUILESS_MAIN(TestPgExport)
#include "tst_pgexport.moc"
