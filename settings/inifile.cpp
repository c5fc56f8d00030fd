// The INI store: the read, write and integer-parsing rules the settings file
// relies on. A line ends at LF (a CR just before it is part of its end); a
// lone CR is an ordinary byte of its line. Our own lines are written with
// CR LF, the profile format's own. The file is handled as bytes: our values
// are UTF-8, and every other line (another program's, in whatever encoding
// and with whatever line end) is written back exactly as it was read.
#include "settings/inifile.h"

#include "base/atomicfile.h"
#include "base/filedescriptor.h"

#include <QFile>
#include <QList>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why a file that is there could not be read, in the system's words.
struct Unreadable
{
    std::string reason;
};

Unreadable unreadable(int error)
{
    return Unreadable{std::strerror(error)};
}

// Why a path that holds no regular file is not read: reading a FIFO would
// wait for a writer, and a device or a directory is no settings file.
std::optional<Unreadable> notRegular(const struct stat &info)
{
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return unreadable(EISDIR);
    return Unreadable{"Not a regular file"};
}

// The file's bytes, or nullopt when there is no file. Throws Unreadable when
// there is one that cannot be read: a caller must then neither take it as
// empty nor write over it.
std::optional<QByteArray> readBytes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw unreadable(errno);
    }
    // Checked before opening, so that opening a device has no effect on it.
    if (const auto why = notRegular(info))
        throw *why;
    // Non-blocking, so that a FIFO put there since the check cannot hang the caller.
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw unreadable(errno);
    if (::fstat(file.get(), &info) != 0)
        throw unreadable(errno);
    if (const auto why = notRegular(info))
        throw *why;
    std::string bytes;
    if (const int error = readToEnd(file.get(), bytes))
        throw unreadable(error);
    return QByteArray::fromStdString(bytes);
}

constexpr char kLineEnd[] = "\r\n"; // the end of every line we write

// One line of the file: its text and its own line end ("\r\n", "\n", or
// nothing on a last line that has none).
struct Line
{
    QByteArray text;
    QByteArray end;
};

// The file cut into lines at each LF; a CR belongs to the end only right before it.
QList<Line> splitLines(const QByteArray &bytes)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            lines.append({bytes.mid(start), QByteArray()});
            break;
        }
        const qsizetype textEnd =
            newline > start && bytes[newline - 1] == '\r' ? newline - 1 : newline;
        lines.append(
            {bytes.mid(start, textEnd - start), bytes.mid(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return lines;
}

// The lines of the file at `path`; none when it does not exist. Throws
// std::runtime_error "Cannot read settings file PATH: reason" otherwise.
QList<Line> readLines(const QString &path)
{
    try {
        return splitLines(readBytes(path).value_or(QByteArray()));
    } catch (const Unreadable &error) {
        throw std::runtime_error("Cannot read settings file " + path.toStdString() + ": " +
                                 error.reason);
    }
}

// The section name when `line` is a section header.
std::optional<QByteArray> sectionName(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

bool sameName(const QByteArray &a, const QString &b)
{
    return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

bool isKeyLine(const QByteArray &line, const QString &key)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 && sameName(line.left(equals).trimmed(), key);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    bool inSection = false;
    for (const Line &entry : readLines(m_path)) {
        const QByteArray &line = entry.text;
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (inSection && isKeyLine(line, key)) {
            // Blanks a hand edit put after the equals sign are not part of the value.
            qsizetype start = line.indexOf('=') + 1;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                ++start;
            return QString::fromUtf8(line.mid(start));
        }
    }
    return defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = 0;
    return parseInteger(readString(section, key, QString()), &value) ? value : defaultValue;
}

bool IniFile::parseInteger(const QString &text, int *value)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    const QString digits = text.mid(i);
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128
                                   : isxdigit(c.unicode()) && c.unicode() < 128;
        if (!ok)
            return false;
    }
    bool ok = false;
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    const qlonglong result = negative ? -magnitude : magnitude;
    if (!ok || result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return false;
    *value = int(result);
    return true;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QList<Line> lines;
    try {
        lines = splitLines(readBytes(m_path).value_or(QByteArray()));
    } catch (const Unreadable &error) {
        // What cannot be read cannot be written back: the file stays as it is.
        throw std::runtime_error("Unable to write to " + m_path.toStdString() + ": " +
                                 error.reason);
    }
    const Line keyLine{(key + QLatin1Char('=') + value).toUtf8(), kLineEnd};

    bool inSection = false;
    qsizetype sectionEnd = -1; // the line after the section's last key
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = sectionName(lines[i].text)) {
            inSection = sameName(*name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (isKeyLine(lines[i].text, key)) {
            lines[i] = keyLine;
            written = true;
        } else if (!lines[i].text.trimmed().isEmpty()) {
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        // A last line without a line end gets one when a line comes after it.
        const bool afterLast = sectionEnd < 0 || sectionEnd == lines.size();
        if (afterLast && !lines.isEmpty() && lines.last().end.isEmpty())
            lines.last().end = kLineEnd;
        if (sectionEnd < 0) {
            lines.append({'[' + section.toUtf8() + ']', kLineEnd});
            sectionEnd = lines.size();
        }
        lines.insert(sectionEnd, keyLine);
    }

    QByteArray bytes;
    for (const Line &line : lines)
        bytes += line.text + line.end;
    try {
        writeFileAtomically(m_path.toStdString(), bytes.toStdString());
    } catch (const FileWriteError &error) {
        throw std::runtime_error("Unable to write to " + m_path.toStdString() + ": " +
                                 error.reason());
    }
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

QString escapeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u' ' && i == 0)
            out += QLatin1String("\\s"); // a reader drops blanks after the equals sign
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'\\')
            out += u'\\';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u's')
            out += u' ';
        else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}
