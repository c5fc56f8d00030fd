// Telling `zarno`'s one argument apart: a database to open or an SQL file to
// load, by the file's name and its first bytes.
#include "app/startargument.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using testsupport::writeAll;

// Registering Kind as a metatype lets it serve as a column type for QTest::addColumn and as the
// type read back by QFETCH in files().
Q_DECLARE_METATYPE(StartArgument::Kind)

class TestStartArgument : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void addresses_data();
    void addresses();
    void relativeFileBecomesAbsolute();
};

void TestStartArgument::files_data()
{
    // A file made in a fresh folder (no bytes: not made at all) and its kind.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<StartArgument::Kind>("kind");

    // The length is given as 20 because the literal contains NUL bytes. Without it, QByteArray
    // would stop at the first NUL and keep only "SQLite format 3".
    const QByteArray sqlite("SQLite format 3\0\x10\0\x01\x01", 20);
    const QByteArray sql("SELECT * FROM customers;\n");
    QTest::newRow("SQLite file named .sqlite")
        << "shop.sqlite" << sqlite << StartArgument::Database;
    QTest::newRow("SQLite file named .db") << "shop.db" << sqlite << StartArgument::Database;
    // A file that begins with the SQLite header is expected to be a Database even when its name
    // ends in .sql, so the first bytes outweigh the extension.
    QTest::newRow("SQLite file named .sql") << "dump.sql" << sqlite << StartArgument::Database;
    QTest::newRow("SQLite file without extension") << "shop" << sqlite << StartArgument::Database;
    QTest::newRow("SQL text named .sql") << "report.sql" << sql << StartArgument::StatementFile;
    QTest::newRow("SQL text named .SQL") << "REPORT.SQL" << sql << StartArgument::StatementFile;
    QTest::newRow("empty .sql") << "empty.sql" << QByteArray("") << StartArgument::StatementFile;
    // Thirteen bytes of the header are not enough to count as SQLite, so the .sql name decides.
    QTest::newRow("header cut short named .sql")
        << "short.sql" << QByteArray("SQLite format") << StartArgument::StatementFile;
    // QByteArray() is null, while QByteArray("") above is empty but not null. For a null value
    // files() writes no file at all, so only the name is left to decide: .sql gives StatementFile
    // and .db gives Database.
    QTest::newRow("missing .sql") << "missing.sql" << QByteArray() << StartArgument::StatementFile;
    QTest::newRow("SQL text named .db") << "text.db" << sql << StartArgument::Database;
    QTest::newRow("missing .db") << "missing.db" << QByteArray() << StartArgument::Database;
}

void TestStartArgument::files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(StartArgument::Kind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // The check is isNull rather than isEmpty, so the "empty .sql" row still creates a zero-byte
    // file.
    if (!bytes.isNull())
        writeAll(path, bytes);

    const StartArgument argument = classifyStartArgument(path.toStdString());
    QCOMPARE(argument.kind, kind);
    // The value must be the absolute temporary path, unchanged.
    QCOMPARE(QString::fromStdString(argument.value), path);
}

void TestStartArgument::addresses_data()
{
    QTest::addColumn<QString>("text");

    // None of these texts names an existing file. Each must come back as a Database, verbatim,
    // even one whose end reads ".sql".
    QTest::newRow("empty: the demo database") << "";
    QTest::newRow("PostgreSQL URI ending in .sql") << "postgresql://ann@db.example.org/x.sql";
    QTest::newRow("libpq keywords") << "host=db.example.org dbname=sales.sql";
    QTest::newRow("SQLite file: URI") << "file:shop.db?mode=ro";
}

void TestStartArgument::addresses()
{
    QFETCH(QString, text);
    const StartArgument argument = classifyStartArgument(text.toStdString());
    QCOMPARE(argument.kind, StartArgument::Database);
    QCOMPARE(QString::fromStdString(argument.value), text);
}

void TestStartArgument::relativeFileBecomesAbsolute()
{
    QTemporaryDir dir;
    writeAll(dir.filePath("report.sql"), "SELECT 1;");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const StartArgument argument = classifyStartArgument("./report.sql");
    // The working folder is restored before the comparisons. A failing QCOMPARE returns from the
    // function and would otherwise leave the process inside a folder that is removed when dir goes
    // out of scope.
    QDir::setCurrent(previous);
    QCOMPARE(argument.kind, StartArgument::StatementFile);
    // The "./" is resolved against the working folder at the time of the call, so the value is the
    // absolute path inside dir.
    QCOMPARE(QString::fromStdString(argument.value), QDir(dir.path()).filePath("report.sql"));
}

QTEST_GUILESS_MAIN(TestStartArgument)
#include "tst_startargument.moc"
