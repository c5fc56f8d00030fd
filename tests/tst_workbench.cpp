// The workbench without a window: a schema read of a server that does not
// answer leaves the caller's thread free, a run asked for during a schema
// read starts once the read is over, and Stop ends such a waiting run at
// once. An export carries its format and options to the file, and the export
// dialog's file types map to formats.
#include "control/exportchoice.h"
#include "control/gridloader.h"
#include "control/workbench.h"
#include "loopbackservers.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <vector>

class TestWorkbench : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void schemaReadLeavesThreadFree();
    void runWaitsForSchemaRead();
    void stopEndsWaitingRun();
    void serverOpenedDuringSchemaRead();
    void exportWaitingForSchemaKeepsItsStyle();
    void exportFileTypes_data();
    void exportFileTypes();

private:
    // Notes every report of the workbench.
    void follow();
    // An address of the silent server that nothing would ever answer.
    std::string silentAddress() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<loopback::SilentServer> m_silent;
    std::unique_ptr<Workbench> m_workbench;
    std::vector<RunReport> m_runs;
    int m_schemaReads = 0;
    QStringList m_schemaProblems;
};

void TestWorkbench::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_silent.emplace();
    QVERIFY2(m_silent->port() > 0, "cannot listen on loopback");
    m_workbench = std::make_unique<Workbench>();
    m_workbench->setRowStoreFolder(m_dir->path());
    m_runs.clear();
    m_schemaReads = 0;
    m_schemaProblems.clear();
    follow();
}

void TestWorkbench::cleanup()
{
    m_workbench.reset();
    m_silent.reset();
    m_dir.reset();
}

void TestWorkbench::follow()
{
    connect(m_workbench.get(), &Workbench::runFinished, this, [this](const RunReport &report) {
        m_runs.push_back(report);
        // As the window's grid does at once: the rows load, and the run ends.
        if (report.rows)
            report.rows->start({}, {});
    });
    connect(m_workbench.get(), &Workbench::schemaRead, this,
            [this](const std::vector<SchemaTable> &) { ++m_schemaReads; });
    connect(m_workbench.get(), &Workbench::schemaFailed, this,
            [this](const QString &problem) { m_schemaProblems << problem; });
}

std::string TestWorkbench::silentAddress() const
{
    return "host=127.0.0.1 port=" + std::to_string(m_silent->port()) +
           " dbname=x user=x sslmode=disable connect_timeout=10";
}

// Regression: a change of database read a server's schema on the window's
// thread, which waited for as long as connecting took.
void TestWorkbench::schemaReadLeavesThreadFree()
{
    m_workbench->readSchema(silentAddress());
    QVERIFY2(m_workbench->isReadingSchema(), "the schema was read on the caller's thread");
    bool fired = false;
    QTimer::singleShot(0, this, [&fired] { fired = true; });
    QTRY_VERIFY2(fired, "no event was handled while the schema was read");
    QVERIFY2(m_workbench->isReadingSchema(), "the silent server answered");

    // The server goes away: the read fails, and says so.
    m_silent.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(!m_workbench->isReadingSchema(), "the schema read did not end",
                              30000);
    QCOMPARE(m_schemaReads, 0);
    QCOMPARE(m_schemaProblems.size(), 1);
    QVERIFY2(!m_schemaProblems[0].isEmpty(), "a failed read gave no reason");
}

void TestWorkbench::runWaitsForSchemaRead()
{
    const QString file = m_dir->filePath("t.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)"));
    m_workbench->readSchema(file.toStdString());
    m_workbench->run(file.toStdString(), "SELECT x FROM t");
    QVERIFY2(m_workbench->isRunning(), "a run asked for during a schema read was dropped");
    QTRY_VERIFY2_WITH_TIMEOUT(!m_workbench->isRunning(), "the run did not end", 30000);
    QCOMPARE(m_runs.size(), std::size_t(1));
    QCOMPARE(m_runs[0].status, RunReport::Opened);
    QCOMPARE(m_runs[0].records, 2);
    QVERIFY(m_workbench->hasResult());
    // The read's tables, then the run's.
    QCOMPARE(m_schemaReads, 2);
    QVERIFY2(m_schemaProblems.isEmpty(), qPrintable(m_schemaProblems.join('\n')));
}

// Regression: with a server given at start, the read of the file that
// settings.ini named ended after the server's notice and filled the panel
// with the file's tables.
void TestWorkbench::serverOpenedDuringSchemaRead()
{
    const QString file = m_dir->filePath("t.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE t(x)"));
    QStringList notices;
    connect(m_workbench.get(), &Workbench::schemaNotRead, this,
            [&notices](const QString &notice) { notices << notice; });
    m_workbench->openDatabase(file.toStdString());
    QVERIFY(m_workbench->isReadingSchema());
    m_workbench->openDatabase(silentAddress());
    QTRY_VERIFY_WITH_TIMEOUT(!m_workbench->isReadingSchema(), 30000);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(m_schemaReads, 0);
    QVERIFY(m_schemaProblems.isEmpty());

    // The file opened again reads its tables as before.
    m_workbench->openDatabase(file.toStdString());
    QTRY_COMPARE_WITH_TIMEOUT(m_schemaReads, 1, 30000);
}

void TestWorkbench::stopEndsWaitingRun()
{
    m_workbench->readSchema(silentAddress());
    m_workbench->run(silentAddress(), "SELECT 1");
    QVERIFY(m_workbench->isRunning());
    m_workbench->stop();
    QCOMPARE(m_runs.size(), std::size_t(1));
    QCOMPARE(m_runs[0].status, RunReport::Stopped);
    QVERIFY2(!m_workbench->isRunning(), "the run waited on after Stop");
    QVERIFY(!m_workbench->hasResult());

    // Once the read is over, the run it held back does not start after all.
    m_silent.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(!m_workbench->isReadingSchema(), "the schema read did not end",
                              30000);
    QVERIFY(!m_workbench->isRunning());
    QCOMPARE(m_runs.size(), std::size_t(1));
}

// An export asked for during a schema read starts after it, with the options
// it was asked with.
void TestWorkbench::exportWaitingForSchemaKeepsItsStyle()
{
    const QString file = m_dir->filePath("t.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)"));
    m_workbench->run(file.toStdString(), "SELECT x FROM t");
    QTRY_VERIFY2_WITH_TIMEOUT(!m_workbench->isRunning(), "the run did not end", 30000);
    QVERIFY(m_workbench->hasResult());
    QStringList failures;
    connect(m_workbench.get(), &Workbench::exportFinished, this,
            [&failures](bool, const QString &, const QString &failure) { failures << failure; });

    // Until the read's news is taken in on this thread, the read counts.
    m_workbench->readSchema(file.toStdString());
    QVERIFY(m_workbench->isReadingSchema());
    ExportStyle style;
    style.prefix = "w_";
    style.fieldNames = true;
    const QString out = m_dir->filePath("out.js");
    m_workbench->exportTo(out.toStdString(), style);
    QVERIFY(m_workbench->isExporting());
    QTRY_VERIFY2_WITH_TIMEOUT(!m_workbench->isExporting(), "the export did not end", 30000);
    QCOMPARE(failures, QStringList{QString()});
    QVERIFY2(testsupport::readAll(out).endsWith("var w_fields =1;\r\n"
                                                "var w_recs =2;\r\n"
                                                "var w_names =[\"x\"];\r\n"
                                                "var w_record0 = new Array(w_recs); \r\n"
                                                "/* */ \r\n"
                                                "w_record0[0] = \"1\"; \r\n"
                                                "w_record0[1] = \"2\"; \r\n"),
             testsupport::readAll(out).constData());
}

void TestWorkbench::exportFileTypes_data()
{
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    const auto row = [](const char *tag, const char *type, const char *path, ExportFormat format,
                        const char *name, const char *suffix) {
        QTest::newRow(tag) << type << path << int(format) << name << suffix;
    };
    row("JavaScript", "JavaScript File (*.js)", "/t/a.js", ExportFormat::JavaScript, "js", "js");
    row("JavaScript under another name", "JavaScript File (*.js)", "/t/a.json",
        ExportFormat::JavaScript, "js", "js");
    row("JSON", "JSON (*.json)", "/t/a.json", ExportFormat::Json, "json", "json");
    row("JSON under another name", "JSON (*.json)", "/t/a.txt", ExportFormat::Json, "json", "json");
    row("ES module", "ES module (*.mjs)", "/t/a.mjs", ExportFormat::Module, "mjs", "mjs");
    row("CSV", "CSV (*.csv)", "/t/a", ExportFormat::Csv, "csv", "csv");
    row("all, .js", "*.all (*)", "/t/a.js", ExportFormat::JavaScript, "all", "js");
    row("all, no extension", "*.all (*)", "/t/data", ExportFormat::JavaScript, "all", "js");
    row("all, .JSON", "*.all (*)", "/t/A.JSON", ExportFormat::Json, "all", "js");
    row("all, .mjs", "*.all (*)", "/t/a.mjs", ExportFormat::Module, "all", "js");
    row("all, .csv", "*.all (*)", "/t/a.csv", ExportFormat::Csv, "all", "js");
    row("unknown type goes by name", "Text (*.txt)", "/t/a.csv", ExportFormat::Csv, "js", "js");
    row("no type chosen", "", "/t/a.js", ExportFormat::JavaScript, "js", "js");
}

void TestWorkbench::exportFileTypes()
{
    QFETCH(QString, fileType);
    QFETCH(QString, path);
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QCOMPARE(::exportFileTypes(),
             (QStringList{"JavaScript File (*.js)", "*.all (*)", "JSON (*.json)",
                          "ES module (*.mjs)", "CSV (*.csv)"}));
    QCOMPARE(int(exportFormatChosen(fileType, path)), format);
    QCOMPARE(exportFileTypeName(fileType), name);
    QCOMPARE(exportSuffix(fileType), suffix);
    if (::exportFileTypes().contains(fileType)) {
        QCOMPARE(exportFileTypeNamed(name), fileType);
        QCOMPARE(exportFileTypeNamed(name.toUpper()), fileType);
    }
    QCOMPARE(exportFileTypeNamed("xml"), "JavaScript File (*.js)");
    QCOMPARE(exportFileTypeNamed(""), "JavaScript File (*.js)");
}

QTEST_GUILESS_MAIN(TestWorkbench)
#include "tst_workbench.moc"
