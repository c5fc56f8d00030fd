// Loading and saving the main window's settings through the INI store.
#include "settings/windowsettings.h"

#include "base/programfiles.h"
#include "query/databasestring.h"
#include "settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Every key is read from and written to this one section, so load and save meet the same lines.
const QString kSection = QStringLiteral("Form1");

QString redacted(const QString &database)
{
    return QString::fromStdString(redactedDatabase(database.toStdString()));
}
} // namespace

WindowSettings loadWindowSettings(const IniFile &ini, const WindowSettings &defaults)
{
    // Every text value is stored escaped, so that line breaks, leading
    // blanks and tabs come back exactly and nothing lands on a line of its own.
    const auto text = [&ini](const char *key, const QString &fallback) {
        // The default goes in escaped because readString returns it untouched when the key is
        // missing, and the unescape then gives the default back exactly, backslashes and line
        // breaks included.
        return unescapeValue(ini.readString(kSection, QLatin1String(key), escapeValue(fallback)));
    };
    WindowSettings s;
    s.statement = text("SQLFile", defaults.statement);
    s.left = ini.readInteger(kSection, QStringLiteral("Left"), defaults.left);
    s.top = ini.readInteger(kSection, QStringLiteral("Top"), defaults.top);
    s.width = ini.readInteger(kSection, QStringLiteral("Width"), defaults.width);
    s.exportFile = text("VarFileSave", defaults.exportFile);
    s.sqlSaveFile = text("SQLFileSave", defaults.sqlSaveFile);
    s.sqlOpenFile = text("SQLFileOpen", defaults.sqlOpenFile);
    s.database = text("Database", defaults.database);
    // An empty fallback lets a missing key and a stored empty list both lead to
    // defaults.recentDatabases.
    const QString recent = text("RecentDatabases", QString());
    s.recentDatabases = recent.isEmpty() ? defaults.recentDatabases
                                         : recent.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    s.exportFileType = text("ExportFileType", defaults.exportFileType);
    // Any nonzero integer counts as true. A value that is not an integer falls back to the default
    // flag, taken as 0 or 1.
    s.exportFieldNames = ini.readInteger(kSection, QStringLiteral("ExportFieldNames"),
                                         defaults.exportFieldNames) != 0;
    s.exportPrefix = text("ExportPrefix", defaults.exportPrefix);
    s.exportIsoValues =
        ini.readInteger(kSection, QStringLiteral("ExportIsoValues"), defaults.exportIsoValues) != 0;
    return s;
}

void saveWindowSettings(IniFile &ini, const WindowSettings &s)
{
    const auto text = [&ini](const char *key, const QString &value) {
        // Each call reads and rewrites the whole file, so every key written here is a separate
        // rewrite.
        ini.writeString(kSection, QLatin1String(key), escapeValue(value));
    };
    text("SQLFile", s.statement);
    ini.writeInteger(kSection, QStringLiteral("Left"), s.left);
    ini.writeInteger(kSection, QStringLiteral("Top"), s.top);
    ini.writeInteger(kSection, QStringLiteral("Width"), s.width);
    text("VarFileSave", s.exportFile);
    text("SQLFileSave", s.sqlSaveFile);
    text("SQLFileOpen", s.sqlOpenFile);
    // The database and each recent entry are redacted here, whatever the caller holds, so no
    // password reaches the file.
    text("Database", redacted(s.database));
    QStringList recent;
    for (const QString &database : s.recentDatabases)
        recent << redacted(database);
    text("RecentDatabases", recent.join(QLatin1Char('\n')));
    text("ExportFileType", s.exportFileType);
    ini.writeInteger(kSection, QStringLiteral("ExportFieldNames"), s.exportFieldNames ? 1 : 0);
    text("ExportPrefix", s.exportPrefix);
    ini.writeInteger(kSection, QStringLiteral("ExportIsoValues"), s.exportIsoValues ? 1 : 0);
}

QString settingsFilePath()
{
    const QString beside = QCoreApplication::applicationDirPath();
    // The file goes beside the executable only when both conditions hold; otherwise it goes to the
    // per-user configuration location.
    if (!programFiles().installed && QFileInfo(beside).isWritable())
        return QDir(beside).filePath(QStringLiteral("settings.ini"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // Creating the directory first lets the first write create settings.ini there; the result of
    // mkpath is not checked.
    QDir().mkpath(config);
    return QDir(config).filePath(QStringLiteral("settings.ini"));
}
