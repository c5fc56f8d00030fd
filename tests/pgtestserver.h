// The private PostgreSQL server that tests/pgserver.sh started for this test
// run, and database strings that reach it.
#pragma once

#include <QString>

#include <string>

namespace pgtest {

struct Server
{
    QString host, port, user, password, dbname, bindir, datadir;
    // Written by tests/pgcluster.sh only: the hot-standby replica and the
    // PgBouncer in front of the primary.
    QString replicaPort, poolerPort;
    bool isValid() const { return !port.isEmpty(); }
};

// Reads STATE_DIR/conninfo as pgserver.sh wrote it.
Server readServer(const QString &stateDir);
// The fixture server of this test run.
Server fixtureServer();

// libpq keyword form; the password only when asked for.
std::string database(const Server &server, bool withPassword = true);
// The same database reached through another port of a cluster.
std::string database(const Server &server, const QString &port);

// Keeps the tester's own libpq settings (password file, service, environment)
// out of the tests.
void isolateFromUserSettings();

// Runs `script` on the server; false (with a warning) on failure.
bool runSql(const Server &server, const std::string &script);

// tests/pgserver.sh start|restart|stop for a server of a test's own.
bool controlServer(const QString &action, const QString &stateDir);

} // namespace pgtest
