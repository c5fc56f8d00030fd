// zarno-export's output name, as a shell user gives it: what it writes into,
// what it refuses before a row is read, and what it never leaves behind.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readAll;
using testsupport::runExporter;

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1; // a third user, neither the exporter nor the folder's owner

const QByteArray kLastRecord = "/* */ \r\nrecord0[0] = \"1\"; \r\n";

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// The contents of /proc/PID/wchan: where in the kernel the process sleeps.
QByteArray sleepingIn(qint64 pid)
{
    return readAll(QStringLiteral("/proc/%1/wchan").arg(pid));
}

// True once the process has a descriptor open on something in `dir`.
bool holdsFileIn(qint64 pid, const QString &dir)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // Read by hand: Qt gives no target for an unnamed file ("#123 (deleted)").
        char target[4096];
        const ssize_t size =
            ::readlink(fds.filePath(fd).toUtf8().constData(), target, sizeof target);
        if (size > 0 && QByteArray(target, size).startsWith(dir.toUtf8() + '/'))
            return true;
    }
    return false;
}

} // namespace

class TestExportOutput : public QObject
{
    Q_OBJECT

private slots:
    void ownDescriptorIsWrittenInto_data();
    void ownDescriptorIsWrittenInto();
    void refusedBeforeTheStatementRuns_data();
    void refusedBeforeTheStatementRuns();
    void namesThatWork_data();
    void namesThatWork();
    void journalInABoundFolder();
    void readOnlyTargetIsRefused();
    void replacedFileKeepsOwnerAndMode();
    void interruptedExportLeavesNothing_data();
    void interruptedExportLeavesNothing();
    void fifoWithoutReaderLocksNothing();
    void linksInStickyFolders_data();
    void linksInStickyFolders();
};

void TestExportOutput::ownDescriptorIsWrittenInto_data()
{
    QTest::addColumn<QString>("output");
    // Regression: each replaced the file the shell appended to (">> log.txt").
    QTest::newRow("/dev/stdout") << "/dev/stdout";
    QTest::newRow("/dev/fd/1") << "/dev/fd/1";
    QTest::newRow("/proc/self/fd/1") << "/proc/self/fd/1";
}

void TestExportOutput::ownDescriptorIsWrittenInto()
{
    QFETCH(QString, output);
    QTemporaryDir dir;
    const QString log = dir.filePath("log.txt");
    testsupport::writeAll(log, "earlier line\n");
    QProcess process;
    process.setStandardOutputFile(log, QIODevice::Append);
    process.start(testsupport::exporterPath(), {"-s", "SELECT 1 AS a", "-o", output});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QByteArray written = readAll(log);
    QVERIFY2(written.startsWith("earlier line\n/* Created by Zarno"), written.constData());
    QVERIFY2(written.endsWith(kLastRecord), written.constData());
    QCOMPARE(filesIn(dir.path()), QStringList{"log.txt"});
}

void TestExportOutput::refusedBeforeTheStatementRuns_data()
{
    // DIR is a fresh folder holding the folder "sub" and the loop "loop1" <-> "loop2".
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    // Regression: these wrote the whole export first and only then failed, or
    // replaced a link with a file.
    QTest::newRow("a folder") << "DIR/sub"
                              << "Cannot write to DIR/sub: Is a directory";
    QTest::newRow("a folder with a slash") << "DIR/sub/"
                                           << "Cannot write to DIR/sub/: Is a directory";
    QTest::newRow("a missing folder with a slash") << "DIR/none/"
                                                   << "Cannot write to DIR/none/: Is a directory";
    QTest::newRow("a loop of links")
        << "DIR/loop1"
        << "Cannot write to DIR/loop1: Too many levels of symbolic links";
    QTest::newRow("a missing folder")
        << "DIR/none/out.js"
        << "Cannot create file DIR/none/out.js: No such file or directory";
    QTest::newRow("a name too long")
        << "DIR/" + QString(256, 'n') + ".js"
        << "Cannot write to DIR/" + QString(256, 'n') + ".js: File name too long";
}

void TestExportOutput::refusedBeforeTheStatementRuns()
{
    QFETCH(QString, output);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    QVERIFY(QFile::link("loop2", dir.filePath("loop1")));
    QVERIFY(QFile::link("loop1", dir.filePath("loop2")));
    output.replace("DIR", dir.path());
    message.replace("DIR", dir.path());

    // The statement would fail too: the output's message shows it was checked first.
    const auto run = runExporter({"-s", "SELECT * FROM nowhere", "-o", output});
    QCOMPARE(run.exitCode, 4); // the output cannot be written
    QCOMPARE(QString::fromUtf8(run.err), "zarno-export: " + message + "\n");
    QCOMPARE(filesIn(dir.path()), (QStringList{"loop1", "loop2"}));
    QVERIFY(QDir(dir.filePath("sub")).isEmpty());
}

void TestExportOutput::namesThatWork_data()
{
    QTest::addColumn<QString>("output");  // relative to the run's folder
    QTest::addColumn<QString>("written"); // the file that receives the export
    QTest::addColumn<QStringList>("files");
    const QString longName = QString(248, 'x') + ".js"; // 251 bytes
    // Regression: refused with "File name too long" (the temporary name's suffix).
    QTest::newRow("a 251-byte name") << longName << longName << QStringList{longName};
    // Regression: the link was replaced by a regular file.
    QTest::newRow("a link to a file not there yet") << "link.js"
                                                    << "new.js" << QStringList{"link.js", "new.js"};
    QTest::newRow("a chain of links to a file not there yet")
        << "outer.js"
        << "sub/new.js" << QStringList{"link.js", "outer.js"};
}

void TestExportOutput::namesThatWork()
{
    QFETCH(QString, output);
    QFETCH(QString, written);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    if (output != written)
        QVERIFY(QFile::link(written, dir.filePath("link.js")));
    if (output == "outer.js")
        QVERIFY(QFile::link("link.js", dir.filePath("outer.js")));

    const auto run = runExporter({"-s", "SELECT 1 AS a", "-o", output}, dir.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(readAll(dir.filePath(written)).endsWith(kLastRecord), "the export is not there");
    QVERIFY2(QFileInfo(dir.filePath(output)).isSymLink() == (output != written),
             "a link became a file");
    QCOMPARE(filesIn(dir.path()), files);
}

void TestExportOutput::journalInABoundFolder()
{
    // Regression: the journal reached through a bind mount of its folder was
    // replaced, and readers then failed with "attempt to write a readonly database".
    QTemporaryDir dir, bound;
    const QString db = dir.filePath("s.db");
    QVERIFY(testsupport::makeSqliteFile(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    if (::mount(dir.path().toUtf8().constData(), bound.path().toUtf8().constData(), nullptr,
                MS_BIND, nullptr) != 0)
        QSKIP("a bind mount needs root");
    const auto run =
        runExporter({"-d", db, "-s", "SELECT * FROM t", "-o", bound.filePath("s.db-journal")});
    ::umount(bound.path().toUtf8().constData());
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(QString::fromUtf8(run.err),
             "zarno-export: Cannot write to " + bound.filePath("s.db-journal") +
                 ": it is the database file " + db +
                 "-journal that the statement reads; choose another file\n");
    QCOMPARE(filesIn(dir.path()), QStringList{"s.db"});
}

void TestExportOutput::readOnlyTargetIsRefused()
{
    // Regression: an export over a 0444 file of another user replaced it and took it over.
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QString js = dir.filePath("out.js");
    testsupport::writeAll(js, "previous export");
    QVERIFY(::chmod(js.toUtf8().constData(), 0444) == 0);

    QProcess process;
    if (::geteuid() == 0) { // root may write anything: run as nobody
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("setpriv is needed to run as another user");
        process.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                  testsupport::exporterPath(), "-s", "SELECT 1", "-o", js});
    } else {
        process.start(testsupport::exporterPath(), {"-s", "SELECT 1", "-o", js});
    }
    QVERIFY(process.waitForFinished(60000));
    // setpriv's own exit codes when it cannot run the program as nobody.
    if (process.exitCode() == 126 || process.exitCode() == 127)
        QSKIP(
            ("user nobody cannot run zarno-export: " + process.readAllStandardError()).constData());
    QCOMPARE(process.exitCode(), 4); // the output cannot be written
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             "zarno-export: Cannot write to " + js + ": Permission denied\n");
    QCOMPARE(readAll(js), QByteArray("previous export"));
    QCOMPARE(uid_t(QFileInfo(js).ownerId()), ::geteuid());
    QCOMPARE(filesIn(dir.path()), QStringList{"out.js"});
}

void TestExportOutput::replacedFileKeepsOwnerAndMode()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    // Regression: a replaced file became the exporting user's, with their group.
    QTemporaryDir dir;
    const QString js = dir.filePath("out.js");
    testsupport::writeAll(js, "previous export");
    QVERIFY(::chown(js.toUtf8().constData(), kNobody, kNobody) == 0);
    QVERIFY(::chmod(js.toUtf8().constData(), 0640) == 0);
    const auto run = runExporter({"-s", "SELECT 1 AS a", "-o", js});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(readAll(js).endsWith(kLastRecord));
    struct stat info;
    QVERIFY(::stat(js.toUtf8().constData(), &info) == 0);
    QCOMPARE(info.st_uid, kNobody);
    QCOMPARE(info.st_gid, gid_t(kNobody));
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
}

void TestExportOutput::interruptedExportLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    // Regression: each left a temporary file of the export's size beside the target.
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGQUIT") << SIGQUIT;
}

void TestExportOutput::interruptedExportLeavesNothing()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString js = dir.filePath("out.js");
    testsupport::writeAll(js, "previous export");
    QProcess process;
    // Rows enough to take minutes: the signal comes while they are written.
    process.start(testsupport::exporterPath(),
                  {"-s",
                   "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r "
                   "WHERE i < 1000000000) SELECT i, 'some text to write' FROM r",
                   "-o", js});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holdsFileIn(process.processId(), dir.path()), 60000);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("zarno-export: the export was interrupted\n"));
    QCOMPARE(filesIn(dir.path()), QStringList{"out.js"});
    QCOMPARE(readAll(js), QByteArray("previous export"));
}

void TestExportOutput::fifoWithoutReaderLocksNothing()
{
    // Regression: the exporter waited for the FIFO's reader holding the
    // database's read lock, so every writer failed with "database is locked".
    QTemporaryDir dir;
    const QString db = dir.filePath("s.db");
    const QString fifo = dir.filePath("pipe.js");
    QVERIFY(testsupport::makeSqliteFile(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    QVERIFY(::mkfifo(fifo.toUtf8().constData(), 0600) == 0);
    QProcess exporter;
    exporter.start(testsupport::exporterPath(), {"-d", db, "-s", "SELECT * FROM t", "-o", fifo});
    QVERIFY(exporter.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sleepingIn(exporter.processId()) == "wait_for_partner", 60000);

    sqlite3 *handle = nullptr;
    QCOMPARE(sqlite3_open(db.toUtf8().constData(), &handle), SQLITE_OK);
    char *error = nullptr;
    const int status = sqlite3_exec(handle, "INSERT INTO t VALUES (2)", nullptr, nullptr, &error);
    const QByteArray why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    QVERIFY2(status == SQLITE_OK, why.constData());

    QProcess reader;
    reader.start("cat", {fifo});
    QVERIFY(reader.waitForFinished(60000));
    QVERIFY(exporter.waitForFinished(60000));
    QCOMPARE(exporter.exitCode(), 0);
    // The statement ran after the reader came, so it sees the new row.
    QVERIFY2(
        reader.readAllStandardOutput().endsWith("record0[0] = \"1\"; \r\nrecord0[1] = \"2\"; \r\n"),
        "the reader did not get both rows");
}

void TestExportOutput::linksInStickyFolders_data()
{
    // DIR/shared is a folder of `folderOwner` with `folderMode`, holding the
    // link report.js of `linkOwner` to DIR/victim/x.js; DIR/plain/out.js is
    // root's link to it. zarno-export runs as `exporter` with -o `output`.
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<uint>("exporter");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("followed");
    const QString shared = "DIR/shared/report.js";
    // Regression: root's export through nobody's link in /tmp created the file the link names.
    QTest::newRow("another user's link in a sticky world-writable folder: refused")
        << 0u << 01777 << uint(kNobody) << 0u << shared << false;
    QTest::newRow("the same link reached through a link of the user's: refused")
        << 0u << 01777 << uint(kNobody) << 0u << "DIR/plain/out.js" << false;
    QTest::newRow("as nobody, a third user's link: refused")
        << 0u << 01777 << uint(kDaemon) << uint(kNobody) << shared << false;
    QTest::newRow("the user's own link") << 0u << 01777 << 0u << 0u << shared << true;
    QTest::newRow("as nobody, the user's own link")
        << 0u << 01777 << uint(kNobody) << uint(kNobody) << shared << true;
    QTest::newRow("the folder owner's link")
        << uint(kNobody) << 01777 << uint(kNobody) << 0u << shared << true;
    QTest::newRow("as nobody, the folder owner's link")
        << 0u << 01777 << 0u << uint(kNobody) << shared << true;
    QTest::newRow("a folder that is not sticky")
        << 0u << 0777 << uint(kNobody) << 0u << shared << true;
    QTest::newRow("a sticky folder that not everyone may write")
        << 0u << 01775 << uint(kNobody) << 0u << shared << true;
}

void TestExportOutput::linksInStickyFolders()
{
    QFETCH(uint, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(uint, linkOwner);
    QFETCH(uint, exporter);
    QFETCH(QString, output);
    QFETCH(bool, followed);
    if (::geteuid() != 0)
        QSKIP("links and folders of other users need root to make");
    if (exporter != 0 && QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("setpriv is needed to run as another user");
    QTemporaryDir dir;
    const auto path = [&dir](const QString &name) { return dir.filePath(name).toUtf8(); };
    QVERIFY(::chmod(path("").constData(), 0755) == 0); // for nobody to reach
    QVERIFY(QDir(dir.path()).mkdir("shared") && QDir(dir.path()).mkdir("victim") &&
            QDir(dir.path()).mkdir("plain"));
    QVERIFY(::chown(path("shared").constData(), folderOwner, folderOwner) == 0);
    QVERIFY(::chmod(path("shared").constData(), mode_t(folderMode)) == 0);
    QVERIFY(::chmod(path("victim").constData(), 0777) == 0);
    QVERIFY(::symlink(path("victim/x.js").constData(), path("shared/report.js").constData()) == 0);
    QVERIFY(::lchown(path("shared/report.js").constData(), linkOwner, linkOwner) == 0);
    QVERIFY(::symlink(path("shared/report.js").constData(), path("plain/out.js").constData()) == 0);
    output.replace("DIR", dir.path());

    QStringList command{testsupport::exporterPath(), "-s", "SELECT 1 AS a", "-o", output};
    if (exporter != 0)
        command = QStringList{"--reuid=" + QString::number(exporter),
                              "--regid=" + QString::number(exporter), "--clear-groups"} +
                  command;
    const auto run = exporter == 0 ? testsupport::runProgram(command.takeFirst(), command)
                                   : testsupport::runProgram("setpriv", command);
    // setpriv's own exit codes when it cannot run the program as nobody.
    if (exporter != 0 && (run.exitCode == 126 || run.exitCode == 127))
        QSKIP(("user nobody cannot run zarno-export: " + run.err).constData());
    if (followed) {
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY2(readAll(dir.filePath("victim/x.js")).endsWith(kLastRecord),
                 "the export is not where the link leads");
    } else {
        QCOMPARE(run.exitCode, 4); // the output cannot be written
        QCOMPARE(QString::fromUtf8(run.err),
                 "zarno-export: Cannot create file " + output + ": Permission denied\n");
        QCOMPARE(filesIn(dir.filePath("victim")), QStringList());
    }
    QVERIFY2(QFileInfo(dir.filePath("shared/report.js")).isSymLink(), "the link became a file");
    QCOMPARE(filesIn(dir.filePath("shared")), QStringList{"report.js"});
}

QTEST_GUILESS_MAIN(TestExportOutput)
#include "tst_exportoutput.moc"
