// The SQL file loader and saver. Oracle: a file opened and saved unchanged
// gives back its bytes up to the first NUL, every line end as CR LF.
#include "app/sqlfile.h"
#include "scratchdir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray withCrLf(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    bytes.replace("\n", "\r\n");
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ScratchDir scratch("zarno-fuzz-sqlfile");
    const QString &dir = scratch.path;
    const QString loadPath = dir + QStringLiteral("/in.sql");
    const QString savePath = dir + QStringLiteral("/out.sql");
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    {
        QFile file(loadPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    SqlFileEncoding encoding = SqlFileEncoding::Utf8;
    const QString text = loadSqlFile(loadPath, &encoding);
    saveSqlFile(savePath, text, encoding);
    QFile saved(savePath);
    if (!saved.open(QIODevice::ReadOnly))
        std::abort();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (saved.readAll() != withCrLf(bytes))
        std::abort();
    return 0;
}
