// The INI store. Oracle: after a value is written, reading it gives it back
// exactly, every line of another section is still there byte for byte, and
// reading the file written again changes nothing.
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
    // A line outside [Form1] (and not a header) that was there is still there.
    const QByteArray written = readFile(path);
    QByteArray normalized = fileBytes;
    normalized.replace("\r\n", "\n");
    normalized.replace('\r', '\n');
    const QList<QByteArray> before = normalized.split('\n');
    const QList<QByteArray> after = written.split('\n');
    for (const QByteArray &line : before) {
        if (line.isEmpty() || line.contains("SQLFile") || line.contains("sqlfile") ||
            line.toLower().contains("sqlfile"))
            continue;
        if (!after.contains(line + '\r') && !after.contains(line))
            std::abort(); // a foreign line was changed or lost
    }
    // Writing the same value again leaves the file as it is.
    ini.writeString("Form1", "SQLFile", escapeValue(value));
    if (readFile(path) != written)
        std::abort();
    return 0;
}
