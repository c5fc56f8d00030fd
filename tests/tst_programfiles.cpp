// Finding the demo database from where the executable lies: its build
// folder, or an installed tree under any prefix.
#include "base/programfiles.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using testsupport::writeAll;

// Each data row builds its own fresh prefix, so no row sees the files of another.
class TestProgramFiles : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
};

void TestProgramFiles::layout_data()
{
    // Files made under a fresh prefix, the folder the executable lies in, and
    // what must be found, relative to the prefix.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("demoDatabase");
    QTest::addColumn<bool>("installed");

    // The database lies beside the executable, so it is found there and counts as not installed.
    QTest::newRow("build folder") << QStringList{"build/bin/demo.sqlite"} << "build/bin"
                                  << "build/bin/demo.sqlite" << false;
    QTest::newRow("installed tree") << QStringList{"share/zarno/demo.sqlite"} << "bin"
                                    << "share/zarno/demo.sqlite" << true;
    QTest::newRow("a copy beside the program wins over the installed one")
        << QStringList{"bin/demo.sqlite", "share/zarno/demo.sqlite"} << "bin"
        << "bin/demo.sqlite" << false;
    // With no file anywhere the lookup still returns the installed path under the prefix, marked
    // installed, so the result is a path whether or not it exists.
    QTest::newRow("nothing anywhere names the installed place")
        << QStringList{} << "bin"
        << "share/zarno/demo.sqlite" << true;
    // The file "x" makes bin/demo.sqlite a folder beside the program, which the lookup has to pass
    // over for the installed file.
    QTest::newRow("a folder named demo.sqlite is no database")
        << QStringList{"bin/demo.sqlite/x", "share/zarno/demo.sqlite"} << "bin"
        << "share/zarno/demo.sqlite" << true;
}

void TestProgramFiles::layout()
{
    QFETCH(QStringList, files);
    QFETCH(QString, programDir);
    QFETCH(QString, demoDatabase);
    QFETCH(bool, installed);

    QTemporaryDir prefix;
    QDir root(prefix.path());
    // Made even when no file lies in it, as in the row with no files, so the executable's folder
    // always exists.
    QVERIFY(root.mkpath(programDir));
    for (const QString &file : files) {
        // Parent folders come first; for "bin/demo.sqlite/x" this is what turns bin/demo.sqlite
        // into a folder.
        QVERIFY(root.mkpath(QFileInfo(root.filePath(file)).path()));
        writeAll(root.filePath(file), "SQLite format 3");
    }

    const ProgramFiles found = programFilesFor(root.filePath(programDir).toStdString());
    // Both sides are joined by QDir::filePath, so an expected path must be spelt exactly as QDir
    // joins it.
    QCOMPARE(QString::fromStdString(found.demoDatabase.string()), root.filePath(demoDatabase));
    QCOMPARE(found.installed, installed);
}

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
