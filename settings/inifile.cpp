// The INI store: the read, write and integer-parsing rules the settings file
// relies on. Lines are read with any line end and written with CR LF, the
// profile format's own. The file is handled as bytes: our values are UTF-8,
// and every other line (another program's, in whatever encoding) is written
// back exactly as it was read.
#include "settings/inifile.h"

#include "export/atomicfile.h"

#include <QFile>
#include <QList>

#include <cctype>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// The file's lines without their line ends; empty when it does not exist.
QList<QByteArray> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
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
    for (const QByteArray &line : readLines(m_path)) {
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
    QList<QByteArray> lines = readLines(m_path);
    const QByteArray keyLine = (key + QLatin1Char('=') + value).toUtf8();

    bool inSection = false;
    qsizetype sectionEnd = -1; // the line after the section's last key
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = sectionName(lines[i])) {
            inSection = sameName(*name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (isKeyLine(lines[i], key)) {
            lines[i] = keyLine;
            written = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        if (sectionEnd < 0) {
            lines << '[' + section.toUtf8() + ']';
            sectionEnd = lines.size();
        }
        lines.insert(sectionEnd, keyLine);
    }

    const QByteArray bytes = lines.join("\r\n") + "\r\n";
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
