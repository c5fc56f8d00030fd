// The status line's words.
#include "control/statustext.h"

#include <QLocale>

QString unreadRowsText(qint64 read, qint64 records, const QString &reason)
{
    // Nothing is missing when every counted record was read, so the reason stands alone.
    if (read >= records)
        return reason;
    const QLocale locale;
    // Only a one-record count takes "row": 0 of 1 row read.
    return QStringLiteral("%1 of %2 %3 read; the rest are missing: %4")
        .arg(locale.toString(read), locale.toString(records),
             records == 1 ? QStringLiteral("row") : QStringLiteral("rows"), reason);
}
