// An INI file in the Windows profile format, reached one call at a time.
//
// Every read and every write goes to the file itself: nothing is cached, so
// two stores on the same path never disagree. A write rewrites the whole file
// through a temporary file and a rename, so the file on disk is always either
// the old one or the new one. Lines that the write does not concern (other
// sections, other keys, comments) are kept as they were, line ends included.
// Section and key names compare without regard to case, as in the profile
// functions. Only a regular file is read: a path that holds anything else
// (a directory, a FIFO, a device), or a file that cannot be read, is never
// taken as empty and never written over.
#pragma once

#include <QString>

class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The value of `key` in `section`, or `defaultValue` when the file, the
    // section or the key is missing. The whole value, whatever its length,
    // without the line's own end (CR LF or LF); a lone CR is part of it.
    // Throws std::runtime_error "Cannot read settings file PATH: reason" when
    // the path exists but is no regular file or cannot be read.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;

    // The value read as an integer: optional leading blanks, an optional sign,
    // then decimal digits, or hexadecimal digits behind "$" or "0x"/"0X".
    // Anything else (trailing text, an empty value, an overflow) gives
    // `defaultValue`. Throws as readString() does.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;

    // Replaces the line of `key` or adds it at the end of its section (adding
    // the section at the end of the file when missing). The value is written
    // as it stands; it must not hold a line break (escapeValue() makes any
    // text fit). Our line ends in CR LF; every other line of the file is
    // written back byte for byte, its line end included (a last line without
    // one gets CR LF only when a line is added after it).
    // Throws std::runtime_error "Unable to write to PATH: reason" when the
    // file cannot be written, or when it exists but could not be read (it is
    // no regular file, or reading it failed); the file then stays as it was.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Writes the value in decimal.
    void writeInteger(const QString &section, const QString &key, int value);

    // The integer syntax of readInteger, on its own.
    static bool parseInteger(const QString &text, int *value);

private:
    QString m_path;
};

// Reversible one-line form of any text: backslash becomes "\\", CR "\r", LF
// "\n", tab "\t", and a blank at the very start "\s" (a reader drops blanks
// after the equals sign). Unknown escapes are read back as they stand.
QString escapeValue(const QString &text);
QString unescapeValue(const QString &text);
