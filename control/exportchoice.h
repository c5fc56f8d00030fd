// What the window's export dialog offers and what its answer asks for,
// without the dialog: the file types in the order shown, the format each one
// writes, and their short names in settings.ini.
#pragma once

#include "export/exportformat.h"

#include <QString>
#include <QStringList>

// The dialog's file types: the original two first, as they were, then one
// per further format.
//   "JavaScript File (*.js)"  "*.all (*)"  "JSON (*.json)"  "ES module (*.mjs)"  "CSV (*.csv)"
QStringList exportFileTypes();

// The format of the file type chosen in the dialog. "*.all (*)", and a file
// type that is not one of exportFileTypes(), leave it to the name's
// extension (formatForPath: .json, .mjs, .csv, anything else .js).
ExportFormat exportFormatChosen(const QString &fileType, const QString &path);

// A file type's short name, as settings.ini keeps it: "js", "all", "json",
// "mjs", "csv"; "js" for one not in the list. And back: the file type of a
// short name, the first one for a name not known (case-insensitive).
QString exportFileTypeName(const QString &fileType);
QString exportFileTypeNamed(const QString &name);

// The extension the dialog gives a name typed without one: the file type's
// own ("json"), or "js" for "*.all (*)".
QString exportSuffix(const QString &fileType);
