// The private MariaDB server that tests/mariadbserver.sh started for this test
// run, and addresses that reach it.
#pragma once

#include <QString>

#include <string>

namespace mariatest {

struct Server
{
    QString host, port, user, password, dbname, socket, datadir;
    // Written by tests/mariaspider.sh only: the back ends behind a Spider front.
    QString back1Port, back2Port;
    // Written by tests/mariagalera.sh only: the other two nodes of a Galera
    // cluster, and the pid file of each node.
    QString node2Port, node3Port;
    QString nodePidFiles[3];
    bool isValid() const { return !port.isEmpty(); }
};

// Reads STATE_DIR/conninfo as mariadbserver.sh wrote it.
Server readServer(const QString &stateDir);
// The fixture server of this test run.
Server fixtureServer();

// A mariadb:// address over TCP; the password only when asked for.
std::string database(const Server &server, bool withPassword = true);

// Keeps the tester's own option files (~/.my.cnf) and client environment out
// of the tests: HOME becomes an empty folder of the test's own.
void isolateFromUserSettings(const QString &home);

// Runs `script` on the server; false (with a warning) on failure.
bool runSql(const Server &server, const std::string &script);

// tests/mariadbserver.sh start|stop for a server of a test's own.
bool controlServer(const QString &action, const QString &stateDir);

} // namespace mariatest
