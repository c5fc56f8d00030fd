// Every row of the engine table gets the promises the core keeps: no
// password shown, no export written over the database, no connect without
// end, no message a pasted address can flood. The rows are walked as the
// table has them, so an engine added without samples here fails at once.
#include "loopbackservers.h"
#include "odbctestdrivers.h"
#include "testsupport.h"

#include "query/connection.h"
#include "query/databasestring.h"
#include "query/enginetable.h"
#include "query/queryerror.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the tests need of one engine, by its name in the table. "%1" stands
// for a loopback port.
struct EngineSamples
{
    const char *engine;
    // A string holding the password "secretpw" as the engine reads one, on a
    // port nobody listens on; and that string as it may be shown.
    QString withPassword, redacted;
    // Strings naming the database file PATH ("%2"), one for each way the
    // engine has of naming one; none for a server. The DSN zarno_file names
    // PATH in the user's odbc.ini.
    QList<std::pair<const char *, QString>> fileDatabases;
    // Strings reaching a server at 127.0.0.1:%1, one for each way the
    // engine has of talking to one.
    QList<std::pair<const char *, QString>> servers;
};

const QList<EngineSamples> &samples()
{
    static const QList<EngineSamples> all{
        {"ODBC",
         "odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;UID=u;PWD=secretpw",
         "odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;UID=u",
         {{"in the string", "odbc:Driver=SQLite3;Database=%2"},
          {"in its DSN", "odbc:DSN=zarno_file"},
          {"in its DSN, the string's own winning", "odbc:DSN=zarno_elsewhere;Database=%2"}},
         {{"psqlODBC",
           "odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=d;UID=u;PWD=p"},
          {"MariaDB Connector/ODBC",
           "odbc:Driver={MariaDB Unicode};Server=127.0.0.1;Port=%1;Database=d;UID=u;PWD=p"}}},
        {"PostgreSQL",
         "postgresql://u:secretpw@127.0.0.1:%1/d",
         "postgresql://u@127.0.0.1:%1/d",
         {},
         {{"libpq", "postgresql://u:p@127.0.0.1:%1/d"}}},
        {"MariaDB",
         "mariadb://u:secretpw@127.0.0.1:%1/d",
         "mariadb://u@127.0.0.1:%1/d",
         {},
         {{"Connector/C", "mariadb://u:p@127.0.0.1:%1/d"}}},
        {"SQLite",
         "file:/nonexistent/x.db?password=secretpw",
         "file:/nonexistent/x.db",
         {{"by its name", "%2"}},
         {}},
        {"an unknown kind of database",
         "sqlserver://127.0.0.1:%1;user=u;password=secretpw",
         kUnreadableDatabase,
         {},
         {}},
    };
    return all;
}

const EngineSamples *samplesFor(const char *engine)
{
    for (const EngineSamples &sample : samples())
        if (qstrcmp(sample.engine, engine) == 0)
            return &sample;
    return nullptr;
}

// A sample with its port and path filled in.
std::string filled(const QString &sample, int port, const QString &path = {})
{
    QString text = sample;
    return text.replace("%1", QString::number(port)).replace("%2", path).toStdString();
}

// Adds one row per engine of the table, failing for one without samples.
bool addEngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const Engine *engine : engineTable()) {
        if (!samplesFor(engine->name)) {
            qWarning("The engine \"%s\" has no samples in tst_enginetable: add them", engine->name);
            return false;
        }
        QTest::newRow(engine->name) << QString::fromUtf8(engine->name);
    }
    return true;
}

// The message openConnection() fails with, or "" when it connects.
QString connectFailure(const std::string &database, const ConnectionSettings &settings = {})
{
    try {
        openConnection(database, nullptr, settings);
        return {};
    } catch (const QueryError &error) {
        return QString::fromStdString(error.what());
    }
}

} // namespace

class TestEngineTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordNeverShown_data();
    void passwordNeverShown();
    void longStringShortMessage_data();
    void longStringShortMessage();
    void neverWritesOverTheDatabase_data();
    void neverWritesOverTheDatabase();
    void silentServerEnds_data();
    void silentServerEnds();

private:
    QTemporaryDir m_drivers;
};

void TestEngineTable::initTestCase()
{
    QVERIFY(m_drivers.isValid());
    QVERIFY(odbctest::useDrivers(m_drivers.path()));
}

void TestEngineTable::passwordNeverShown_data()
{
    QVERIFY(addEngineRows());
}

void TestEngineTable::passwordNeverShown()
{
    QFETCH(QString, engine);
    const EngineSamples &sample = *samplesFor(engine.toUtf8().constData());
    const int port = loopback::closedPort();
    const std::string database = filled(sample.withPassword, port);
    QCOMPARE(engineFor(database).name, sample.engine);

    const std::string shown = redactedDatabase(database);
    QCOMPARE(shown, filled(sample.redacted, port));
    QVERIFY(holdsNoPassword(shown));
    QCOMPARE(redactedDatabase(shown), shown);

    const QString failure = connectFailure(database);
    QVERIFY2(!failure.isEmpty(), "connected to a port nobody listens on");
    QVERIFY2(!failure.contains("secretpw"), qPrintable(failure));
}

void TestEngineTable::longStringShortMessage_data()
{
    QVERIFY(addEngineRows());
}

// A pasted 100 KB string was echoed whole in its one-line message.
void TestEngineTable::longStringShortMessage()
{
    QFETCH(QString, engine);
    const EngineSamples &sample = *samplesFor(engine.toUtf8().constData());
    const std::string database =
        filled(sample.withPassword, loopback::closedPort()) + std::string(100000, 'z');
    const QString failure = connectFailure(database);
    QVERIFY2(!failure.isEmpty(), "connected to a port nobody listens on");
    QVERIFY2(failure.size() < 2000, qPrintable(QString::number(failure.size()) + " characters"));
    QVERIFY2(!failure.contains("secretpw"), qPrintable(failure.left(400)));
}

void TestEngineTable::neverWritesOverTheDatabase_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("output");
    for (const Engine *engine : engineTable()) {
        const EngineSamples *sample = samplesFor(engine->name);
        QVERIFY2(sample, engine->name);
        for (const auto &[form, database] : sample->fileDatabases)
            for (const char *output : {"db.sqlite", "db.sqlite-journal", "./db.sqlite-wal"})
                QTest::addRow("%s, %s, %s", engine->name, form, output)
                    << database << QString::fromUtf8(output);
    }
}

void TestEngineTable::neverWritesOverTheDatabase()
{
    QFETCH(QString, database);
    QFETCH(QString, output);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("db.sqlite");
    QVERIFY(testsupport::makeSqliteFile(path, "CREATE TABLE t(a); INSERT INTO t VALUES ('kept');"));
    const QByteArray before = testsupport::readAll(path);
    // Regression: a DSN that named the file in odbc.ini got it overwritten.
    QFile userIni(m_drivers.filePath("user.odbc.ini"));
    QVERIFY(userIni.open(QIODevice::WriteOnly | QIODevice::Truncate));
    userIni.write(
        ("[zarno_file]\nDriver=SQLite3\nDatabase=" + path +
         "\n\n[zarno_elsewhere]\nDriver=SQLite3\nDatabase=" + dir.filePath("other.sqlite") + "\n")
            .toUtf8());
    userIni.close();

    const testsupport::ExporterRun run =
        testsupport::runExporter({"-d", QString::fromStdString(filled(database, 0, path)), "-s",
                                  "SELECT a FROM t", "-o", output},
                                 dir.path());
    QVERIFY2(run.exitCode == 4, run.err.constData());
    QVERIFY2(run.err.contains("it is the database file"), run.err.constData());
    QCOMPARE(testsupport::readAll(path), before);
}

void TestEngineTable::silentServerEnds_data()
{
    QTest::addColumn<QString>("database");
    for (const Engine *engine : engineTable()) {
        const EngineSamples *sample = samplesFor(engine->name);
        QVERIFY2(sample, engine->name);
        QVERIFY2(!engine->server || !sample->servers.isEmpty(), engine->name);
        for (const auto &[client, database] : sample->servers)
            QTest::addRow("%s through %s", engine->name, client) << database;
    }
}

// A server that accepts and never answers held a connect for ever (MariaDB
// Connector/ODBC); each engine says so in the same words.
void TestEngineTable::silentServerEnds()
{
    QFETCH(QString, database);
    loopback::SilentServer silent;
    QVERIFY(silent.port() != 0);
    const std::string address = filled(database, silent.port());

    // The connect runs on a thread of its own, so that one without end
    // fails this test instead of hanging it.
    struct Outcome
    {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        QString failure;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, address] {
        const QString failure = connectFailure(address, ConnectionSettings{.connectTimeout = 2});
        std::lock_guard lock(outcome->mutex);
        outcome->ended = true;
        outcome->failure = failure;
        outcome->done.notify_one();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    const bool ended =
        outcome->done.wait_for(lock, std::chrono::seconds(60), [&] { return outcome->ended; });
    QVERIFY2(ended, "still waiting for a silent server after 60 seconds");
    QVERIFY2(!outcome->failure.isEmpty(), "connected to a server that never answers");
    QVERIFY2(outcome->failure.startsWith("the database server at ") &&
                 outcome->failure.contains(" did not answer within 2 seconds ("),
             qPrintable(outcome->failure));
}

QTEST_GUILESS_MAIN(TestEngineTable)
#include "tst_enginetable.moc"
