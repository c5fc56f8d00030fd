// Helpers for the tests that reach databases through unixODBC.
#include "odbctestdrivers.h"

#include <QProcess>
#include <QtGlobal>

namespace odbctest {

bool useDrivers(const QString &folder)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(ZARNO_TESTS_DIR "/odbcdrivers.sh"),
                 {folder, QStringLiteral("--pg"), QStringLiteral(ZARNO_PG_STATE),
                  QStringLiteral("--mariadb"), QStringLiteral(ZARNO_MARIADB_STATE)});
    // Standard error goes straight to this process, so only standard output is collected, and only
    // to show it in the warning on failure.
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        qWarning("tests/odbcdrivers.sh failed: %s", script.readAllStandardOutput().constData());
        return false;
    }
    // The variables are set only after the script succeeds. ODBCINSTINI is unset so that the
    // driver list is looked up in ODBCSYSINI.
    qputenv("ODBCSYSINI", folder.toUtf8());
    qputenv("ODBCINI", (folder + QStringLiteral("/user.odbc.ini")).toUtf8());
    qunsetenv("ODBCINSTINI");
    return true;
}

// Doubling every '}' keeps the value a single braced item, whatever it holds: "a}b" becomes
// "{a}}b}", and a ';' inside the braces ends nothing.
QString braced(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'}', QStringLiteral("}}"));
    return u'{' + quoted + u'}';
}

std::string postgres(const pgtest::Server &server, const QString &extra)
{
    QString text =
        QStringLiteral("odbc:Driver={PostgreSQL Unicode};Server=%1;Port=%2;"
                       "Database=%3;UID=%4;PWD=%5;UseDeclareFetch=1;Fetch=1000")
            .arg(server.host, server.port, server.dbname, server.user, braced(server.password));
    // `extra` is joined with ';' after the fixed options, e.g. "BoolsAsChar=0" gives
    // "...;Fetch=1000;BoolsAsChar=0". An empty `extra` adds no trailing ';'.
    if (!extra.isEmpty())
        text += u';' + extra;
    return text.toStdString();
}

std::string mariadb(const mariatest::Server &server, const QString &extra)
{
    QString text =
        QStringLiteral("odbc:Driver={MariaDB Unicode};Server=%1;Port=%2;"
                       "Database=%3;UID=%4;PWD=%5;NO_CACHE=1;FORWARDONLY=1")
            .arg(server.host, server.port, server.dbname, server.user, braced(server.password));
    if (!extra.isEmpty())
        text += u';' + extra;
    return text.toStdString();
}

// Unlike the server strings, the path is not braced, so a path holding ';' would be cut at that
// point.
std::string sqlite(const QString &path)
{
    // The SQLite driver takes braces as part of the file name: the test's
    // folders hold no ';'.
    return QStringLiteral("odbc:Driver=SQLite3;Database=%1").arg(path).toStdString();
}

} // namespace odbctest
