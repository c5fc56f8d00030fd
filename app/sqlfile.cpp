// Loading and saving SQL text files.
#include "app/sqlfile.h"

#include "base/atomicfile.h"

#include <QByteArrayView>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lone CR, lone LF and CR LF each count as one line end.
QString toLineFeeds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool fitsLatin1(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QByteArray readWhole(const QString &path)
{
    const std::string name = path.toStdString();
    const auto failed = [&name](int error) {
        return std::runtime_error("Cannot open file " + name + ": " + std::strerror(error));
    };
    const Descriptor file{::open(name.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw failed(errno);
    struct stat info;
    if (::fstat(file.fd, &info) == 0 && S_ISDIR(info.st_mode))
        throw failed(EISDIR);
    QByteArray bytes;
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw failed(errno);
        if (got == 0)
            return bytes;
        bytes.append(block, got);
    }
}

} // namespace

QString loadSqlFile(const QString &path, SqlFileEncoding *encoding)
{
    QByteArray bytes = readWhole(path);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // Checked as a whole: a decoder that reads in pieces waits for the rest of
    // a sequence cut off at the end and silently drops it.
    const bool utf8 = QByteArrayView(bytes).isValidUtf8();
    if (encoding)
        *encoding = utf8 ? SqlFileEncoding::Utf8 : SqlFileEncoding::Latin1;
    return toLineFeeds(utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes));
}

void saveSqlFile(const QString &path, const QString &text, SqlFileEncoding encoding)
{
    QString crlf = toLineFeeds(text);
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray bytes =
        encoding == SqlFileEncoding::Latin1 && fitsLatin1(crlf) ? crlf.toLatin1() : crlf.toUtf8();
    writeFileAtomically(path.toStdString(), bytes.toStdString());
}
