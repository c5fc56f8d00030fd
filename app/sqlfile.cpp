// Loading and saving SQL text files.
#include "app/sqlfile.h"

#include "base/atomicfile.h"
#include "query/statementfile.h"

#include <stdexcept>

namespace {

// Lone CR, lone LF and CR LF each count as one line end.
QString toLineFeeds(QString text)
{
    // The CR LF pair has to be replaced before lone CRs: done the other way round, "a\r\nb" would
    // become "a\n\nb", two line ends instead of one. In this order, "a\r\nb\rc" becomes "a\nb\rc"
    // and then "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool fitsLatin1(const QString &text)
{
    // A single character above U+00FF has no Latin-1 byte, and that one character is enough to
    // send the whole text to UTF-8.
    for (QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

} // namespace

QString loadSqlFile(const QString &path, SqlFileEncoding *encoding)
{
    try {
        const StatementFile file = readStatementFile(path.toStdString());
        if (encoding)
            *encoding = file.latin1 ? SqlFileEncoding::Latin1 : SqlFileEncoding::Utf8;
        return QString::fromStdString(file.text);
    } catch (const StatementFileError &e) {
        // Turns the statement file's own error into the runtime_error message form that callers
        // show.
        throw std::runtime_error("Cannot open file " + e.path() + ": " + e.reason());
    }
}

void saveSqlFile(const QString &path, const QString &text, SqlFileEncoding encoding)
{
    // Line ends are made LF first so that a CR LF already in the text is not doubled. For example,
    // "a\r\nb" becomes "a\nb" and then "a\r\nb", not "a\r\r\nb".
    QString crlf = toLineFeeds(text);
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Latin-1 is used only when it was asked for and every character fits; in every other case the
    // file is written as UTF-8.
    const QByteArray bytes =
        encoding == SqlFileEncoding::Latin1 && fitsLatin1(crlf) ? crlf.toLatin1() : crlf.toUtf8();
    writeFileAtomically(path.toStdString(), bytes.toStdString());
}
