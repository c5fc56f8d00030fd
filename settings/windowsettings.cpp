// Loading and saving the main window's settings through the INI store.
#include "settings/windowsettings.h"

#include "query/databasestring.h"
#include "settings/inifile.h"
#include "settings/programfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kSection = QStringLiteral("Form1");

QString redacted(const QString &database)
{
    return QString::fromStdString(redactedDatabase(database.toStdString()));
}
} // namespace

WindowSettings loadWindowSettings(const IniFile &ini, const WindowSettings &defaults)
{
    WindowSettings s;
    s.statement = unescapeLineBreaks(
        ini.readString(kSection, QStringLiteral("SQLFile"), escapeLineBreaks(defaults.statement)));
    s.left = ini.readInteger(kSection, QStringLiteral("Left"), defaults.left);
    s.top = ini.readInteger(kSection, QStringLiteral("Top"), defaults.top);
    s.width = ini.readInteger(kSection, QStringLiteral("Width"), defaults.width);
    s.exportFile = ini.readString(kSection, QStringLiteral("VarFileSave"), defaults.exportFile);
    s.sqlSaveFile = ini.readString(kSection, QStringLiteral("SQLFileSave"), defaults.sqlSaveFile);
    s.sqlOpenFile = ini.readString(kSection, QStringLiteral("SQLFileOpen"), defaults.sqlOpenFile);
    s.database = unescapeLineBreaks(
        ini.readString(kSection, QStringLiteral("Database"), escapeLineBreaks(defaults.database)));
    const QString recent =
        unescapeLineBreaks(ini.readString(kSection, QStringLiteral("RecentDatabases"), QString()));
    s.recentDatabases = recent.isEmpty() ? defaults.recentDatabases
                                         : recent.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return s;
}

void saveWindowSettings(IniFile &ini, const WindowSettings &s)
{
    ini.writeString(kSection, QStringLiteral("SQLFile"), escapeLineBreaks(s.statement));
    ini.writeInteger(kSection, QStringLiteral("Left"), s.left);
    ini.writeInteger(kSection, QStringLiteral("Top"), s.top);
    ini.writeInteger(kSection, QStringLiteral("Width"), s.width);
    ini.writeString(kSection, QStringLiteral("VarFileSave"), s.exportFile);
    ini.writeString(kSection, QStringLiteral("SQLFileSave"), s.sqlSaveFile);
    ini.writeString(kSection, QStringLiteral("SQLFileOpen"), s.sqlOpenFile);
    ini.writeString(kSection, QStringLiteral("Database"), escapeLineBreaks(redacted(s.database)));
    QStringList recent;
    for (const QString &database : s.recentDatabases)
        recent << redacted(database);
    ini.writeString(kSection, QStringLiteral("RecentDatabases"),
                    escapeLineBreaks(recent.join(QLatin1Char('\n'))));
}

QString settingsFilePath()
{
    const QString beside = QCoreApplication::applicationDirPath();
    if (!programFiles().installed && QFileInfo(beside).isWritable())
        return QDir(beside).filePath(QStringLiteral("settings.ini"));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return QDir(config).filePath(QStringLiteral("settings.ini"));
}
