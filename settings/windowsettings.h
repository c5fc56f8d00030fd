// What the main window keeps from one run to the next, and its place in the
// settings file: section "Form1", the seven keys in a fixed order, then the
// database the statement runs against and the databases used lately, then
// the export's file type and the .js file's options.
#pragma once

#include <QString>
#include <QStringList>

class IniFile;

struct WindowSettings
{
    QString statement; // the editor's whole text, line breaks included
    int left = 0;
    int top = 0;
    int width = 0;
    QString exportFile;          // the export dialog's last file name
    QString sqlSaveFile;         // the Save SQL dialog's last file name
    QString sqlOpenFile;         // the Open SQL dialog's last file name
    QString database;            // the database string; stored without a password
    QStringList recentDatabases; // newest first; stored without passwords
    // The export dialog's last file type, by its short name ("js", "all",
    // "json", "mjs", "csv"; see control/exportchoice.h), and the .js file's
    // options (ExportStyle). Flags are stored as 1 and 0.
    QString exportFileType = QStringLiteral("js");
    bool exportFieldNames = false;
    QString exportPrefix;
    bool exportIsoValues = false;
};

// Reads every key, each with the matching member of `defaults` as its default.
// Throws "Cannot read settings file PATH: reason" when the file is there but
// cannot be read; nothing is returned then.
WindowSettings loadWindowSettings(const IniFile &ini, const WindowSettings &defaults);

// Writes the keys in order. Throws "Unable to write to PATH: reason" at the
// first write that fails (a file that cannot be read is never written over);
// the keys after it are not written.
void saveWindowSettings(IniFile &ini, const WindowSettings &settings);

// Where settings.ini lives: beside the executable when it runs from its build
// folder and that folder is writable, otherwise (an installed program, or a
// read-only folder) in the user's configuration directory.
QString settingsFilePath();
