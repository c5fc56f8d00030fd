// What the status line says of the work's news, numbers written the way the
// user's locale writes them.
#pragma once

#include <QString>

// A result whose rows stopped coming before the last one (a server that died
// mid-result): "20,000 of 1,000,000 rows read; the rest are missing: REASON".
// `reason` is the engine's message, whole.
QString unreadRowsText(qint64 read, qint64 records, const QString &reason);
