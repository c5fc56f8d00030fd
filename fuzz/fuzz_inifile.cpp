// The INI store. Oracle: after a value is written, reading it gives it back
// exactly, every other line is still there in its order byte for byte, its
// line end included (a last line without one may gain CR LF), and writing
// the same value again changes nothing.
#include "scratchdir.h"
#include "settings/inifile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lines of `bytes`, each with its own line end: a line ends at LF.
QList<QByteArray> linesWithEnds(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        lines << bytes.mid(start, end - start);
        start = end;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchDir scratch("zarno-fuzz-ini");
    const QString &dir = scratch.path;
    const QString path = dir + QStringLiteral("/settings.ini");
    // The input: the file's bytes, a 0xFF byte, then the value (UTF-8).
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\xff');
    const QByteArray fileBytes = split < 0 ? input : input.left(split);
    const QString value = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes) != fileBytes.size())
            std::abort();
    }

    IniFile ini(path);
    int number = 0;
    IniFile::parseInteger(ini.readString("Form1", "Left", QString()), &number);
    ini.writeString("Form1", "SQLFile", escapeValue(value));
    if (unescapeValue(ini.readString("Form1", "SQLFile", QString())) != value)
        std::abort(); // our value did not come back
    // Every line that is not our key's is still there, in its order.
    const QByteArray written = readFile(path);
    const QList<QByteArray> after = linesWithEnds(written);
    qsizetype next = 0;
    for (const QByteArray &line : linesWithEnds(fileBytes)) {
        if (QString::fromUtf8(line).contains(QLatin1String("sqlfile"), Qt::CaseInsensitive))
            continue;
        const QByteArray ended = line.endsWith('\n') ? line : line + "\r\n";
        while (next < after.size() && after[next] != line && after[next] != ended)
            ++next;
        if (next == after.size())
            std::abort(); // a foreign line was changed, moved or lost
        ++next;
    }
    // Writing the same value again leaves the file as it is.
    ini.writeString("Form1", "SQLFile", escapeValue(value));
    if (readFile(path) != written)
        std::abort();
    return 0;
}
