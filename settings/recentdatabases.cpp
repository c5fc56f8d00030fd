// The recent-databases list: de-duplicated, redacted, capped.
#include "settings/recentdatabases.h"

#include "query/databasestring.h"

#include <algorithm>

RecentDatabases::RecentDatabases(const QStringList &entries)
{
    // Oldest first, so the first stored entry ends up first again.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        remember(*entry);
}

void RecentDatabases::remember(const QString &database)
{
    const QString trimmed = database.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString shown = QString::fromStdString(redactedDatabase(trimmed.toStdString()));
    m_entries.removeAll(shown);
    m_entries.prepend(shown);
    while (m_entries.size() > kCapacity)
        m_entries.removeLast();
}
