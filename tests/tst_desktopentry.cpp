// The desktop entry against the system's shared MIME database: a file manager
// offers the program for the files it declares, because the types it lists
// are the ones the desktop gives those files.
#include "testsupport.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

using testsupport::writeAll;

namespace {

// The MimeType key of the desktop entry.
QStringList declaredTypes()
{
    QFile file(QStringLiteral(ZARNO_DESKTOP_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void offeredFor_data();
    void offeredFor();
};

void TestDesktopEntry::offeredFor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sqlite"); // SQLite content, otherwise SQL text

    QTest::newRow("SQLite file named .sqlite") << "shop.sqlite" << true;
    QTest::newRow("SQLite file named .sqlite3") << "shop.sqlite3" << true;
    QTest::newRow("SQLite file named .db") << "shop.db" << true;
    QTest::newRow("SQL file named .sql") << "report.sql" << false;
}

void TestDesktopEntry::offeredFor()
{
    QFETCH(QString, name);
    QFETCH(bool, sqlite);

    const QStringList declared = declaredTypes();
    QVERIFY2(!declared.isEmpty(), "the desktop entry declares no MIME type");

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (sqlite)
        QVERIFY(testsupport::makeSqliteFile(path, "CREATE TABLE t (x)"));
    else
        writeAll(path, "SELECT name FROM customers;\n");

    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList names = type.aliases() + type.allAncestors();
    names.prepend(type.name());
    bool offered = false;
    for (const QString &candidate : names)
        offered = offered || declared.contains(candidate);
    QVERIFY2(offered, qPrintable(QStringLiteral("%1 is %2, which the desktop entry does not list")
                                     .arg(name, names.join(u' '))));
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
