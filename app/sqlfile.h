// SQL text files: loading a statement into the editor and saving it back.
//
// A file is 8-bit text read and written whole. Loading accepts CR, LF and
// CR LF line ends alike and hands back the editor's form, lines separated by
// LF; saving writes lines separated by CR LF with no line end after the last.
#pragma once

#include <QString>

// The text of the file at `path`, up to its first NUL byte, with every line
// end turned into LF. UTF-8 is read as such; a file that is not valid UTF-8
// is read as Latin-1 so no byte is lost. Throws std::runtime_error
// "Cannot open file PATH" when the file cannot be read.
QString loadSqlFile(const QString &path);

// Writes `text` to `path`, replacing the file, each LF (or CR LF, or lone CR)
// written as CR LF. The old file stays until the new one is complete.
// Throws "Cannot create file PATH" or "Stream write error".
void saveSqlFile(const QString &path, const QString &text);
