// Helpers for the tests that talk to a real PostgreSQL server.
#include "pgtestserver.h"

#include "query/connection.h"
#include "query/queryerror.h"

#include <QFile>
#include <QProcess>
#include <QtGlobal>

namespace pgtest {

// Each conninfo line splits at its first '=', so a value may contain '='. Unknown keys are
// skipped. An unreadable file leaves every field empty, and isValid() then fails because port is
// empty.
Server readServer(const QString &stateDir)
{
    Server server;
    QFile file(stateDir + QStringLiteral("/conninfo"));
    if (!file.open(QIODevice::ReadOnly))
        return server;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        QString key = line.section(u'=', 0, 0), value = line.section(u'=', 1);
        if (key == u"host")
            server.host = value;
        else if (key == u"port")
            server.port = value;
        else if (key == u"user")
            server.user = value;
        else if (key == u"password")
            server.password = value;
        else if (key == u"dbname")
            server.dbname = value;
        else if (key == u"bindir")
            server.bindir = value;
        else if (key == u"datadir")
            server.datadir = value;
        else if (key == u"replica_port")
            server.replicaPort = value;
        else if (key == u"pooler_port")
            server.poolerPort = value;
        else if (key == u"shard1_port")
            server.shard1Port = value;
        else if (key == u"shard2_port")
            server.shard2Port = value;
    }
    return server;
}

Server fixtureServer()
{
    return readServer(QStringLiteral(ZARNO_PG_STATE));
}

// With port 5433 and dbname t this gives "host=H port=5433 dbname=t user=U", plus " password=P"
// when asked. Values are put in as they are, without quoting.
std::string database(const Server &server, bool withPassword)
{
    QString text = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                       .arg(server.host, server.port, server.dbname, server.user);
    if (withPassword)
        text += QStringLiteral(" password=") + server.password;
    return text.toStdString();
}

// Only the port differs from the server's own address, and the password is always included.
std::string database(const Server &server, const QString &port)
{
    Server other = server;
    other.port = port;
    return database(other);
}

// The password and service files are pointed at paths that do not exist, so any tester's file is
// ignored. PGTZ is fixed to UTC, and the connection variables are removed from this process and
// from every program it starts.
void isolateFromUserSettings()
{
    qputenv("PGPASSFILE", "/nonexistent/zarno-test-pgpass");
    qputenv("PGSERVICEFILE", "/nonexistent/zarno-test-pg_service.conf");
    qputenv("PGTZ", "UTC");
    for (const char *name : {"PGPASSWORD", "PGSERVICE", "PGHOST", "PGPORT", "PGUSER", "PGDATABASE",
                             "PGOPTIONS", "PGSSLMODE"})
        qunsetenv(name);
}

bool runSql(const Server &server, const std::string &script)
{
    try {
        auto connection = openConnection(database(server), nullptr);
        // The appended SELECT 1 gives the run a final statement that returns a row. The Commit
        // then keeps the script's changes.
        connection->run(script + ";\nSELECT 1", ResultReading::Browse);
        connection->endRun(RunEnd::Commit);
        return true;
    } catch (const QueryError &error) {
        qWarning("PostgreSQL fixture failed: %s", error.what());
        return false;
    }
}

bool controlServer(const QString &action, const QString &stateDir)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(ZARNO_TESTS_DIR "/pgserver.sh"), {action, stateDir});
    // The limit is two minutes. A timeout, a crash or a nonzero exit status gives false.
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

} // namespace pgtest
