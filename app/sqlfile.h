// SQL text files: loading a statement into the editor and saving it back.
//
// A file is 8-bit text read and written whole. Loading accepts CR, LF and
// CR LF line ends alike and hands back the editor's form, lines separated by
// LF; saving writes lines separated by CR LF with no line end after the last.
// A file opened and saved unchanged gets back its own bytes, line ends aside.
#pragma once

#include <QString>

// How a loaded file's bytes became text; saving writes the same way.
enum class SqlFileEncoding
{
    Utf8,
    Latin1
};

// The text of the file at `path`, up to its first NUL byte, with every line
// end turned into LF. Valid UTF-8 is read as such; anything else (an
// incomplete sequence at the end included) is read as Latin-1, so that no
// byte is lost, and `encoding` says which. Throws std::runtime_error
// "Cannot open file PATH: reason" when the file cannot be read or is larger
// than a statement file may be (see statementfile.h).
QString loadSqlFile(const QString &path, SqlFileEncoding *encoding = nullptr);

// Writes `text` to `path`, replacing the file, each LF (or CR LF, or lone CR)
// written as CR LF; in Latin-1 when asked and every character fits, in UTF-8
// otherwise. The old file stays until the new one is complete. Throws
// "Cannot create file PATH: reason" or "Cannot write to PATH: reason".
void saveSqlFile(const QString &path, const QString &text,
                 SqlFileEncoding encoding = SqlFileEncoding::Utf8);
