// Exports that fail or are stopped half-way lose nothing: the previous file
// stays as it was and no partial file is left behind.
#include "export/backgroundsink.h"
#include "export/celltext.h"
#include "export/exportjob.h"
#include "export/filesink.h"
#include "testdataset.h"
#include "query/queryerror.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

using testsupport::readAll;
using testsupport::writeAll;

// Each test slot exports rows from a fresh SQLite file and checks that the target file holds
// either the complete new export or its previous bytes, never a partial one.
class TestExportJob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void replacesPreviousFileWhenComplete();
    void failureHalfWayKeepsPreviousFile();
    void stopFlagKeepsPreviousFile_data();
    void stopFlagKeepsPreviousFile();
    void fileThatCannotBeCreated();
    void diskFullReachesTheCaller();

private:
    // Held by pointer so each init() can replace it; resetting destroys the previous
    // QTemporaryDir, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
};

// Qt runs this before every test slot, so each test gets an empty folder and a table t whose
// column x holds 1 through 50000.
void TestExportJob::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath("t.db");
    QVERIFY(testsupport::makeSqliteFile(
        m_db, "CREATE TABLE t(x INTEGER);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<50000)"
              " INSERT INTO t SELECT i FROM n;"));
}

void TestExportJob::replacesPreviousFileWhenComplete()
{
    QString js = m_dir->filePath("out.js");
    // Seeds known bytes so the test can tell a replaced file from a kept one.
    writeAll(js, "previous");
    TestDataset dataset;
    dataset.setDatabase(m_db.toStdString());
    dataset.setStatement("SELECT x FROM t WHERE x <= 2");
    dataset.open();

    ExportJob job(dataset.result(), js.toStdString());
    QList<int> progress;
    ExportCounts started;
    // Records the counts announced before writing begins; the check inside fails if any progress
    // report came first.
    job.onStarted = [&](const ExportCounts &counts) {
        started = counts;
        QVERIFY2(progress.isEmpty(), "the counts come before any record");
    };
    job.onProgress = [&](int percent) { progress.append(percent); };
    ExportCounts counts = job.run(CellFormat(QLocale::c()));
    QCOMPARE(counts.fields, 1);
    QCOMPARE(counts.records, 2);
    QCOMPARE(started.records, 2);
    // With 2 records, progress is reported per record as a share of the total: 1 of 2 gives 50, 2
    // of 2 gives 100.
    QCOMPARE(progress, (QList<int>{50, 100}));
    QVERIFY(readAll(js).endsWith("record0[1] = \"2\"; \r\n"));
    // Only out.js matches the pattern, so no temporary or partial output file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList({"out*"}, QDir::Files), QStringList{"out.js"});
}

void TestExportJob::failureHalfWayKeepsPreviousFile()
{
    QString js = m_dir->filePath("out.js");
    writeAll(js, "previous");
    TestDataset dataset;
    dataset.setDatabase(m_db.toStdString());
    // Record 40000 fails while the statement runs. The statement calls a
    // function, so it runs once, its rows kept while they are counted: the
    // failure comes before the first record line.
    dataset.setStatement(
        "SELECT CASE WHEN x = 40000 THEN abs(-9223372036854775807 - 1) ELSE x END FROM t");
    dataset.setReading(ResultReading::OnePass);
    dataset.open();
    ExportJob job(dataset.result(), js.toStdString());
    int lastProgress = 0;
    job.onProgress = [&](int percent) { lastProgress = percent; };
    QString message;
    try {
        job.run(CellFormat(QLocale::c()));
    } catch (const QueryError &error) {
        message = error.what();
    }
    QVERIFY2(message.contains("integer overflow"), qPrintable(message));
    // Still 0 because the error is thrown before any record is written, so no progress is
    // reported.
    QCOMPARE(lastProgress, 0);
    QCOMPARE(readAll(js), QByteArray("previous"));
    QCOMPARE(QDir(m_dir->path()).entryList({"out*"}, QDir::Files), QStringList{"out.js"});
}

void TestExportJob::stopFlagKeepsPreviousFile_data()
{
    QTest::addColumn<int>("stopAtPercent"); // -1: set before the job runs
    QTest::newRow("before the job runs") << -1;
    QTest::newRow("half-way") << 50;
    QTest::newRow("after the last record") << 100;
}

// Regression: a cancel was an exception thrown out of the progress report,
// through the writer and the read-ahead thread's consumer. It is now a flag
// the job looks at, and the job returns without committing.
void TestExportJob::stopFlagKeepsPreviousFile()
{
    QFETCH(int, stopAtPercent);
    QString js = m_dir->filePath("out.js");
    writeAll(js, "previous");
    TestDataset dataset;
    dataset.setDatabase(m_db.toStdString());
    dataset.setStatement("SELECT x FROM t");
    dataset.open();
    ExportJob job(dataset.result(), js.toStdString());
    // Already true in the -1 row, so the job must stop before reporting any progress and
    // lastProgress stays -1.
    std::atomic<bool> stop{stopAtPercent < 0};
    job.stopFlag = &stop;
    int lastProgress = -1;
    job.onProgress = [&](int percent) {
        lastProgress = percent;
        // Raising the flag inside the report means the job must notice it on its next check; at
        // 100 that check falls after the last record but before the commit.
        if (percent >= stopAtPercent && stopAtPercent >= 0)
            stop.store(true);
    };
    ExportCounts counts;
    try {
        counts = job.run(CellFormat(QLocale::c()));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QVERIFY2(counts.stopped, "the job did not say it was stopped");
    QCOMPARE(lastProgress, stopAtPercent);
    QCOMPARE(readAll(js), QByteArray("previous"));
    // Hidden files are listed too, so a temporary file with a leading dot would also fail this
    // check.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"out.js", "t.db"}));
    // The dataset is fit for another export.
    ExportJob again(dataset.result(), js.toStdString());
    // Reusing the same result proves a stopped export leaves it rereadable from the first row:
    // 50000 records, the last at index 49999.
    QCOMPARE(again.run(CellFormat(QLocale::c())).records, 50000);
    QVERIFY(readAll(js).endsWith("record0[49999] = \"50000\"; \r\n"));
}

void TestExportJob::fileThatCannotBeCreated()
{
    TestDataset dataset;
    dataset.setDatabase(m_db.toStdString());
    dataset.setStatement("SELECT 1");
    dataset.open();
    QString js = m_dir->filePath("no/such/folder/out.js");
    ExportJob job(dataset.result(), js.toStdString());
    bool started = false;
    job.onStarted = [&](const ExportCounts &) { started = true; };
    QString message;
    try {
        job.run(CellFormat(QLocale::c()));
    } catch (const std::runtime_error &error) {
        message = error.what();
    }
    QVERIFY2(message.startsWith("Cannot create file " + js), qPrintable(message));
    // The file must fail before onStarted is called, so no counts are announced for an export that
    // cannot happen.
    QVERIFY2(!started, "nothing starts when the file cannot be created");
}

void TestExportJob::diskFullReachesTheCaller()
{
    // Every write to /dev/full fails with ENOSPC, so the disk-full message is produced without
    // filling a real disk.
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        QSKIP("no /dev/full here");
    DescriptorSink full(fd);
    QString message;
    {
        BackgroundSink background(full);
        std::string block(1 << 16, 'x');
        try {
            // 100 blocks of 64 KiB give 6.4 MiB, enough for the failure to show up in either
            // write() or finish(); the catch covers both.
            for (int i = 0; i < 100; ++i)
                background.write(block.data(), block.size());
            background.finish();
        } catch (const std::runtime_error &error) {
            message = error.what();
        }
    }
    ::close(fd);
    QVERIFY2(message.contains("No space left on device"), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestExportJob)
#include "tst_exportjob.moc"
