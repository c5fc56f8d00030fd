// JSON, ES module and CSV exports on the three engines, read back in their
// real clients (Node.js's JSON.parse and import(), Python's csv module), and
// every value compared with what the database holds, read on its own: NULL
// against empty text, 64-bit integers, decimals of 30 digits and more,
// floating-point numbers at their ends, dates and times, binary of every
// byte value.
#include "mariatestserver.h"
#include "pgtestserver.h"
#include "testsupport.h"
#include "typedsupport.h"

#include "export/celltext.h"
#include "export/exportjob.h"
#include "testdataset.h"

#include <QtTest>

#include <map>

using typedsupport::Want;

namespace {

// Only the format is set; every other style setting keeps its default.
ExportStyle styleFor(ExportFormat format)
{
    ExportStyle style;
    style.format = format;
    return style;
}

enum class Engine
{
    Sqlite,
    Postgres,
    Maria,
};

// The file extension under which each format is written and then read back. JavaScript leaves the
// switch and gets "js", as does any value outside the enum.
const char *extension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Json:
        return "json";
    case ExportFormat::Module:
        return "mjs";
    case ExportFormat::Csv:
        return "csv";
    case ExportFormat::JavaScript:
        break;
    }
    return "js";
}

// Both JSON and JavaScript (the default) are read back with loadJson.
typedsupport::Loaded load(const QString &path, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Module:
        return typedsupport::loadModule(path);
    case ExportFormat::Csv:
        return typedsupport::loadCsv(path);
    default:
        return typedsupport::loadJson(path);
    }
}

} // namespace

// Engine and ResultReading are registered so that they can be test-data columns.
Q_DECLARE_METATYPE(Engine)
Q_DECLARE_METATYPE(ResultReading)

class TestTypedExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyValueReadsBack_data();
    void everyValueReadsBack();
    void exporterPicksTheFormatByName_data();
    void exporterPicksTheFormatByName();
    void nullIsNotEmptyText_data();
    void nullIsNotEmptyText();

private:
    std::string database(Engine engine) const;

    QTemporaryDir m_home;
    QTemporaryDir m_dir;
    pgtest::Server m_pg;
    mariatest::Server m_maria;
    // For each engine, what the database holds is read once in initTestCase, and every export is
    // compared against it.
    std::map<Engine, typedsupport::Expected> m_expected;
};

void TestTypedExport::initTestCase()
{
    pgtest::isolateFromUserSettings();
    mariatest::isolateFromUserSettings(m_home.path());
    m_pg = pgtest::fixtureServer();
    QVERIFY2(m_pg.isValid(), "no conninfo from tests/pgserver.sh: is the pg fixture running?");
    m_maria = mariatest::fixtureServer();
    QVERIFY2(m_maria.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");

    const QString sqlite = m_dir.filePath(QStringLiteral("typed.db"));
    // The SQLite database is a file built from its script in m_dir. database() later returns that
    // same path.
    QVERIFY(testsupport::makeSqliteFile(sqlite, typedsupport::sqliteTypedScript()));
    QVERIFY(pgtest::runSql(m_pg, typedsupport::pgTypedScript()));
    QVERIFY(mariatest::runSql(m_maria, typedsupport::mariaTypedScript()));

    // SQLite's expected values are read straight from the file. PostgreSQL and MariaDB are read
    // through a TestDataset with their own expected statements and kind lists.
    m_expected[Engine::Sqlite] = typedsupport::expectedFromSqlite(sqlite, "SELECT * FROM typed");
    TestDataset pg;
    pg.setDatabase(database(Engine::Postgres));
    pg.setStatement(typedsupport::kPgTypedExpected);
    pg.open();
    m_expected[Engine::Postgres] = typedsupport::expectedFromTexts(pg, typedsupport::kPgTypedKinds);
    TestDataset maria;
    maria.setDatabase(database(Engine::Maria));
    maria.setStatement(typedsupport::kMariaTypedExpected);
    maria.open();
    m_expected[Engine::Maria] =
        typedsupport::expectedFromTexts(maria, typedsupport::kMariaTypedKinds);
    // The record counts guard the fixtures themselves: if a script loaded nothing, an empty export
    // compared against an empty expectation would pass.
    QCOMPARE(m_expected[Engine::Sqlite].records.size(), 6);
    QCOMPARE(m_expected[Engine::Postgres].records.size(), 7);
    QCOMPARE(m_expected[Engine::Maria].records.size(), 5);
}

// Returns the database string that TestDataset and zarno-export take for each engine. The empty
// string is returned only for a value outside the enum.
std::string TestTypedExport::database(Engine engine) const
{
    switch (engine) {
    case Engine::Sqlite:
        return m_dir.filePath(QStringLiteral("typed.db")).toStdString();
    case Engine::Postgres:
        return pgtest::database(m_pg);
    case Engine::Maria:
        return mariatest::database(m_maria);
    }
    return {};
}

void TestTypedExport::everyValueReadsBack_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("statement");
    // Each statement becomes two rows, tagged "window" and "one pass". The reading is not a
    // column, so everyValueReadsBack recovers it from the tag's ending.
    const auto rows = [](const char *name, Engine engine, const QString &statement) {
        for (ResultReading reading : {ResultReading::Browse, ResultReading::OnePass}) {
            QTest::addRow("%s, %s", name, reading == ResultReading::Browse ? "window" : "one pass")
                << engine << statement;
        }
    };
    rows("SQLite, a plain scan", Engine::Sqlite, "SELECT * FROM typed");
    rows("SQLite, sorted", Engine::Sqlite, "SELECT * FROM typed ORDER BY id DESC");
    rows("SQLite, some fields", Engine::Sqlite, "SELECT bin, id, txt, f FROM typed");
    rows("PostgreSQL, text COPY", Engine::Postgres, "SET TimeZone TO 'UTC'; SELECT * FROM typed");
    rows("PostgreSQL, binary COPY", Engine::Postgres,
         "SELECT id, i8, i4, f8, num, b, d, t, ts, txt, vc, by FROM typed");
    rows("PostgreSQL, sorted", Engine::Postgres,
         "SET TimeZone TO 'UTC'; SELECT * FROM typed ORDER BY id DESC");
    rows("MariaDB", Engine::Maria, "SELECT * FROM typed");
    rows("MariaDB, sorted", Engine::Maria, "SELECT * FROM typed ORDER BY id DESC");
}

// Each format of each result: what its client reads is what the database
// holds, value by value, and the one-pass reading writes the same file as
// the window's.
void TestTypedExport::everyValueReadsBack()
{
    QFETCH(Engine, engine);
    QFETCH(QString, statement);
    // The reading is taken from the data tag that the rows lambda built.
    const bool onePass = QByteArray(QTest::currentDataTag()).endsWith("one pass");
    QTemporaryDir dir;
    // A fresh dataset is opened for each format, so every export starts from a newly opened
    // result.
    for (ExportFormat format : {ExportFormat::Json, ExportFormat::Module, ExportFormat::Csv}) {
        TestDataset dataset;
        dataset.setDatabase(database(engine));
        dataset.setReading(onePass ? ResultReading::OnePass : ResultReading::Browse);
        dataset.setStatement(statement.toStdString());
        dataset.open();
        const QString path = dir.filePath(QStringLiteral("out.") + extension(format));
        ExportJob job(dataset.result(), path.toStdString());
        // The module's export is watched, so its records are counted first;
        // the others are not, and say how many they wrote.
        int shown = -1;
        if (format == ExportFormat::Module)
            job.onProgress = [&shown](int percent) { shown = percent; };
        const ExportCounts counts = job.run(CellFormat(QLocale::c()), styleFor(format));
        // The count the job reports must match the number of records the database holds.
        QCOMPARE(counts.records, std::int64_t(m_expected[engine].records.size()));
        QCOMPARE(shown, format == ExportFormat::Module ? 100 : -1);
        // compareRecords is told whether the file is CSV. A non-empty result describes the first
        // difference and is used as the failure message.
        const QString wrong = typedsupport::compareRecords(load(path, format), m_expected[engine],
                                                           format == ExportFormat::Csv);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString(extension(format)) + ": " + wrong));
    }
}

void TestTypedExport::exporterPicksTheFormatByName_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("SQLite") << Engine::Sqlite;
    QTest::newRow("PostgreSQL") << Engine::Postgres;
    QTest::newRow("MariaDB") << Engine::Maria;
}

// zarno-export writes the format its output's name asks for, whatever the
// case of the extension. (Node.js imports a module only by a lower-case
// ".mjs".)
void TestTypedExport::exporterPicksTheFormatByName()
{
    QFETCH(Engine, engine);
    QTemporaryDir dir;
    // The extensions are given in mixed case except .mjs, and each file must still come out in its
    // format.
    for (const char *name : {"out.JSON", "out.mjs", "out.Csv"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        const testsupport::ExporterRun run = testsupport::runExporter(
            {"-d", QString::fromStdString(database(engine)), "-s",
             engine == Engine::Postgres ? "SET TimeZone TO 'UTC'; SELECT * FROM typed"
                                        : "SELECT * FROM typed",
             "-o", path});
        // The run must succeed with status 0 and write nothing at all on standard error.
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(run.err.isEmpty());
        // The reader is chosen with formatForPath on the bare name, so if the exporter wrote a
        // different format the load or the comparison fails.
        const ExportFormat format = formatForPath(name);
        const QString wrong = typedsupport::compareRecords(load(path, format), m_expected[engine],
                                                           format == ExportFormat::Csv);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString(name) + ": " + wrong));
    }
}

void TestTypedExport::nullIsNotEmptyText_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<ResultReading>("reading");
    for (ResultReading reading : {ResultReading::Browse, ResultReading::OnePass}) {
        const char *how = reading == ResultReading::Browse ? "window" : "one pass";
        QTest::addRow("SQLite, %s", how) << Engine::Sqlite << reading;
        QTest::addRow("PostgreSQL, %s", how) << Engine::Postgres << reading;
        QTest::addRow("MariaDB, %s", how) << Engine::Maria << reading;
    }
}

// The files' bytes: NULL is null in JSON and an empty field in CSV, empty
// text "" in both.
void TestTypedExport::nullIsNotEmptyText()
{
    QFETCH(Engine, engine);
    QFETCH(ResultReading, reading);
    QTemporaryDir dir;
    // The statement has no FROM clause, so the same text runs on all three engines. It holds a
    // NULL, an empty text and a plain text side by side.
    const std::string statement = "SELECT 1 AS id, NULL AS n, '' AS e, 'x' AS t";
    // JSON puts one record per line between brackets. The module adds a fields line and ends with
    // ";". CSV ends lines with CR LF, leaves NULL as an empty field and writes empty text as "".
    const std::vector<std::pair<ExportFormat, QByteArray>> expected{
        {ExportFormat::Json, "[\n{\"id\":1,\"n\":null,\"e\":\"\",\"t\":\"x\"}\n]\n"},
        {ExportFormat::Module,
         "export const fields = [\"id\",\"n\",\"e\",\"t\"];\n"
         "export default [\n{\"id\":1,\"n\":null,\"e\":\"\",\"t\":\"x\"}\n];\n"},
        {ExportFormat::Csv, "id,n,e,t\r\n1,,\"\",x\r\n"}};
    for (const auto &[format, bytes] : expected) {
        TestDataset dataset;
        dataset.setDatabase(database(engine));
        dataset.setReading(reading);
        dataset.setStatement(statement);
        dataset.open();
        const QString path = dir.filePath(QStringLiteral("null.") + extension(format));
        ExportJob job(dataset.result(), path.toStdString());
        job.run(CellFormat(QLocale::c()), styleFor(format));
        // The whole file is compared byte for byte, not through a client.
        QCOMPARE(testsupport::readAll(path), bytes);
    }
}

QTEST_GUILESS_MAIN(TestTypedExport)
#include "tst_typedexport.moc"
