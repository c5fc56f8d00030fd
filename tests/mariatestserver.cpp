// Helpers for the tests that talk to a real MariaDB server.
#include "mariatestserver.h"

#include "query/connection.h"
#include "query/queryerror.h"

#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QtGlobal>

namespace mariatest {

// Each conninfo line splits at its first '=', so a value may hold '=' itself, e.g. "password=a=b"
// gives "a=b". Unknown keys are skipped, and a missing or unreadable file gives an empty Server,
// which isValid() rejects.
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
        else if (key == u"socket")
            server.socket = value;
        else if (key == u"datadir")
            server.datadir = value;
        else if (key == u"back1_port")
            server.back1Port = value;
        else if (key == u"back2_port")
            server.back2Port = value;
        else if (key == u"node2_port")
            server.node2Port = value;
        else if (key == u"node3_port")
            server.node3Port = value;
        else if (key.startsWith(u"node") && key.endsWith(u"_pidfile") && key.size() == 13 &&
                 key[4] >= u'1' && key[4] <= u'3')
            server.nodePidFiles[key[4].unicode() - u'1'] = value;
    }
    return server;
}

Server fixtureServer()
{
    return readServer(QStringLiteral(ZARNO_MARIADB_STATE));
}

// Only the password is percent-encoded, so a password "a@b" becomes "a%40b" and cannot end the
// user part early. With withPassword false the address carries just the user name.
std::string database(const Server &server, bool withPassword)
{
    QString userInfo = server.user;
    if (withPassword)
        userInfo += u':' + QString::fromUtf8(QUrl::toPercentEncoding(server.password));
    return QStringLiteral("mariadb://%1@%2:%3/%4")
        .arg(userInfo, server.host, server.port, server.dbname)
        .toStdString();
}

// Setting HOME first moves the client's home-based option file lookup into `home`. The listed
// MYSQL_ and MARIADB_ variables are then removed from this process, and so from every program it
// starts afterwards.
void isolateFromUserSettings(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    for (const char *name : {"MYSQL_HOME", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_UNIX_PORT",
                             "MYSQL_PWD", "MARIADB_HOME"})
        qunsetenv(name);
}

bool runSql(const Server &server, const std::string &script)
{
    try {
        auto connection = openConnection(database(server), nullptr);
        // The trailing SELECT 1 makes the run end with a statement that returns a row, whatever
        // the script's last statement is. Commit then keeps what the script did.
        connection->run(script + ";\nSELECT 1", ResultReading::Browse);
        connection->endRun(RunEnd::Commit);
        return true;
    } catch (const QueryError &error) {
        qWarning("MariaDB fixture failed: %s", error.what());
        return false;
    }
}

bool controlServer(const QString &action, const QString &stateDir)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(ZARNO_TESTS_DIR "/mariadbserver.sh"), {action, stateDir});
    // The limit is three minutes. A timeout, a crash or a nonzero exit status all give false.
    return script.waitForFinished(180000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

} // namespace mariatest
