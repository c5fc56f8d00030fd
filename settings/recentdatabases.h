// The databases used lately, newest first, as the database box lists them
// and settings.ini keeps them.
//
// The list is shown and stored, so it never holds a password: every entry is
// redacted on the way in. It holds each database once and at most kCapacity
// of them; the demo database (the empty string) is never an entry.
#pragma once

#include <QString>
#include <QStringList>

class RecentDatabases
{
public:
    static constexpr int kCapacity = 8;

    RecentDatabases() = default;
    // Starts from a stored list, cleaned as remember() would leave it.
    explicit RecentDatabases(const QStringList &entries);

    // Puts `database` (trimmed, redacted) first, dropping an older copy and
    // the oldest entries past kCapacity. An empty string changes nothing.
    void remember(const QString &database);

    const QStringList &entries() const { return m_entries; }

private:
    QStringList m_entries;
};
