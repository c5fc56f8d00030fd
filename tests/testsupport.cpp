// Shared helpers of the test programs.
#include "testsupport.h"

#include "control/connectionlease.h"
#include "control/exporttask.h"
#include "control/gridloader.h"
#include "export/celltext.h"
#include "export/exportjob.h"
#include "testdataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

// Any old file is removed first, so the script always runs on a new, empty database.
bool makeSqliteFile(const QString &path, const std::string &script)
{
    sqlite3 *db = nullptr;
    QFile::remove(path);
    bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK;
    char *error = nullptr;
    ok = ok && sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error) {
        qWarning("SQLite fixture failed: %s", error);
        sqlite3_free(error);
    }
    // The handle is closed even when sqlite3_open failed, because that call can return a handle on
    // failure too.
    sqlite3_close(db);
    return ok;
}

// The same statement is exported from each database into name-0.js and name-1.js. A failing open()
// throws QueryError out of this function.
std::array<QByteArray, 2> exportFromBoth(const std::array<std::string, 2> &databases,
                                         const QString &statement, ResultReading reading,
                                         const QString &folder, const QString &name)
{
    std::array<QByteArray, 2> files;
    for (std::size_t i = 0; i < 2; ++i) {
        TestDataset dataset;
        dataset.setDatabase(databases[i]);
        dataset.setReading(reading);
        dataset.setStatement(statement.toStdString());
        dataset.open();
        files[i] = exportToFile(dataset, folder + QStringLiteral("/%1-%2.js").arg(name).arg(i));
    }
    return files;
}

std::array<QByteArray, 2> exporterFromBoth(const std::array<std::string, 2> &databases,
                                           const QString &statement, const QString &folder,
                                           const QString &name, QString *failure)
{
    std::array<QByteArray, 2> files;
    for (std::size_t i = 0; i < 2; ++i) {
        const QString target = folder + QStringLiteral("/%1-%2.js").arg(name).arg(i);
        const ExporterRun run = runExporter(
            {"-d", QString::fromStdString(databases[i]), "-s", statement, "-o", target});
        // Only the first failure is recorded, and `failure` must not be null. Output on standard
        // error counts as failure even when the exit code is 0. The file is read in every case, so
        // an unwritten target reads as "<missing>".
        if (failure->isEmpty() && (run.exitCode != 0 || !run.err.isEmpty()))
            *failure = QString::fromUtf8(run.err);
        files[i] = readAll(target);
    }
    return files;
}

QString clusterFileDifference(const QByteArray &cluster, const QByteArray &plain,
                              const QString &route)
{
    if (!plain.contains("*/\r\n") || plain.contains("Records: 0 */"))
        return QString::fromUtf8(plain.left(300));
    if (cluster != plain)
        return QStringLiteral("%1 bytes through %2, %3 from the plain server; starts: %4")
            .arg(cluster.size())
            .arg(route)
            .arg(plain.size())
            .arg(QString::fromUtf8(cluster.left(300)));
    // An empty string means the two files match byte for byte.
    return {};
}

// Cells are formatted as in US English. A file the job did not write reads as an empty array.
QByteArray exportToFile(TestDataset &dataset, const QString &path)
{
    ExportJob job(dataset.result(), path.toStdString());
    job.run(CellFormat(QLocale(QLocale::English, QLocale::UnitedStates)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray exportToFile(TestDataset &dataset, const QString &path, const ExportStyle &style,
                        const QLocale &locale)
{
    ExportJob job(dataset.result(), path.toStdString());
    job.run(CellFormat(locale), style);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// takeResult() closes the dataset. The interrupt callback holds the dataset by reference, so the
// dataset must outlive the loader.
std::shared_ptr<GridLoader> gridLoader(TestDataset &dataset)
{
    return std::make_shared<GridLoader>(dataset.takeResult(), QDir::tempPath().toStdString(),
                                        std::make_shared<ConnectionLease>(),
                                        [&dataset] { dataset.interrupt(); });
}

// The loader is started before the export that reads from it. After the wait, cancel() and then
// wait() return only once the task has stopped. The task is returned so that the caller can check
// how it ended.
std::shared_ptr<ExportTask> cancelExportWhileServerIsSilent(const std::shared_ptr<GridLoader> &loader,
                                                            const QString &path)
{
    loader->start({}, {});
    auto run = std::make_shared<ExportTask>(loader, std::vector<std::string>(),
                                            path.toStdString(), CellFormat(QLocale::c()));
    run->start({}, {});
    // Long enough for the export to be through whatever the sockets held
    // and waiting on the server.
    QTest::qWait(500);
    run->cancel();
    run->wait();
    return run;
}

// The limit is two minutes. Standard output is returned even when *ok is false, and `errors` may
// be null.
QByteArray runNode(const QString &script, const QStringList &arguments, bool *ok,
                   QByteArray *errors)
{
    QProcess node;
    node.start(QStringLiteral(ZARNO_NODE), QStringList{QStringLiteral("-e"), script} + arguments);
    bool finished = node.waitForFinished(120000);
    *ok = finished && node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0;
    if (errors)
        *errors = node.readAllStandardError();
    return node.readAllStandardOutput();
}

// The output is {fields, recs, cols}, where cols[i][row] is a list of UTF-16 code units, so "é"
// comes out as [233], and a non-string value comes out as null.
QByteArray loadJsWithNode(const QString &jsPath, bool *ok)
{
    // The file declares plain variables; run it as a script in a fresh
    // context and collect the arrays it built. Strings go out as arrays of
    // code units, so nothing is lost to JSON's own encoding.
    static const QString script = QStringLiteral(R"(
const fs = require('fs'), vm = require('vm');
const ctx = {};
vm.runInNewContext(fs.readFileSync(process.argv[1], 'utf8'), ctx);
const cols = [];
for (let i = 0; i < ctx.fields; ++i) {
  const a = ctx['record' + i];
  cols.push(Array.from(a, s => typeof s === 'string' ? Array.from({length: s.length}, (_, k) => s.charCodeAt(k)) : null));
}
process.stdout.write(JSON.stringify({fields: ctx.fields, recs: ctx.recs, cols}));
)");
    QByteArray errors;
    QByteArray out = runNode(script, {jsPath}, ok, &errors);
    if (!*ok)
        qWarning("node failed: %s", errors.constData());
    return out;
}

// Each prefix p reads the variables p+"fields", p+"recs", p+"names" and p+"record"+i from the
// shared context. The result array follows the order of `prefixes`, and names is null when
// p+"names" is not an array.
QByteArray loadJsFilesWithNode(const QStringList &jsPaths, const QStringList &prefixes, bool *ok)
{
    // argv: the prefixes as one JSON array, then the files in order.
    static const QString script = QStringLiteral(R"(
const fs = require('fs'), vm = require('vm');
const prefixes = JSON.parse(process.argv[1]);
const ctx = vm.createContext({});
for (const file of process.argv.slice(2))
  vm.runInContext(fs.readFileSync(file, 'utf8'), ctx, {filename: file});
const units = s => typeof s === 'string' ? Array.from({length: s.length}, (_, k) => s.charCodeAt(k)) : null;
process.stdout.write(JSON.stringify(prefixes.map(p => {
  const cols = [];
  for (let i = 0; i < ctx[p + 'fields']; ++i)
    cols.push(Array.from(ctx[p + 'record' + i], units));
  const names = ctx[p + 'names'];
  return {fields: ctx[p + 'fields'], recs: ctx[p + 'recs'],
          names: Array.isArray(names) ? names : null, cols};
})));
)");
    const QByteArray prefixList =
        QJsonDocument(QJsonArray::fromStringList(prefixes)).toJson(QJsonDocument::Compact);
    QByteArray errors;
    QByteArray out =
        runNode(script, QStringList{QString::fromUtf8(prefixList)} + jsPaths, ok, &errors);
    if (!*ok)
        qWarning("node failed: %s", errors.constData());
    return out;
}

// A file that cannot be opened reads as "<missing>", never as empty bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// On failure the QVERIFY2 and QCOMPARE macros fail the current case and return from this function.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString exporterPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zarno-export");
}

ExporterRun runExporter(const QStringList &arguments, const QString &workingDirectory)
{
    // The working directory is the only setting given, so the environment is this process's own,
    // unchanged, and no input is sent.
    return runProgram(exporterPath(), arguments, {.workingDirectory = workingDirectory});
}

QString builtProgram(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

ExporterRun runProgram(const QString &program, const QStringList &arguments,
                       const RunSettings &settings)
{
    QProcess process;
    process.setWorkingDirectory(settings.workingDirectory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An entry "-NAME" removes NAME, and "NAME=value" sets it, splitting at the first '='. So
    // "-HOME" drops HOME and "A=b=c" sets A to "b=c".
    for (const QString &change : settings.environment) {
        if (change.startsWith(u'-'))
            environment.remove(change.mid(1));
        else
            environment.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
    }
    process.setProcessEnvironment(environment);
    // setsid() in the child puts the program in a new session of its own, away from this process's
    // terminal.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(program, arguments);
    if (!settings.input.isEmpty())
        process.write(settings.input);
    // The write channel is closed even when there is no input, so the program always sees end of
    // input.
    process.closeWriteChannel();
    ExporterRun run;
    // On timeout the run is returned as it was default-built, with no output read.
    if (!process.waitForFinished(120000))
        return run;
    // A crash gives exitCode -1, whatever code the process left.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Nothing is mounted unless the process runs as root and the mount succeeds. Otherwise m_why holds
// the reason and m_mounted stays false.
FullDisk::FullDisk()
{
    if (::geteuid() != 0) {
        m_why = "mounting a small tmpfs to fill needs root";
        return;
    }
    // The tmpfs is capped at 256 KiB, so fill() reaches its end quickly.
    if (::mount("tmpfs", m_dir.path().toUtf8().constData(), "tmpfs", 0, "size=256k") != 0) {
        m_why = QByteArray("cannot mount a tmpfs here: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(m_dir.path().toUtf8().constData(), MNT_DETACH);
}

// QVERIFY2 returns early, without writing, when the filler file cannot be created.
void FullDisk::fill()
{
    const int fd = ::open(filePath("filler").toUtf8().constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY2(fd >= 0, "cannot create the filler file");
    const QByteArray block(4096, 'f');
    // Whole 4096-byte blocks are written until a write returns 0 or -1.
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    // The last partial block too, byte by byte.
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

// Each number becomes one UTF-16 code unit, so a surrogate pair given as two numbers joins back
// into one character.
QString codeUnitsAsText(const QJsonArray &units)
{
    QString text;
    for (const QJsonValue &unit : units)
        text += QChar(char16_t(unit.toInt()));
    return text;
}

// A unit above 0xff becomes '?', so [0x41, 0x100] gives "413f". A null unit reads as 0.
QByteArray codeUnitsAsHex(const QJsonArray &units)
{
    QByteArray bytes;
    for (const QJsonValue &unit : units)
        bytes += char(unit.toInt() <= 0xff ? unit.toInt() : '?');
    return bytes.toHex();
}

// The field names are read before the export. `names` must not be null. Values are exported in ISO
// form under a German locale, and node's failure gives an empty object.
QJsonObject exportIsoForNode(TestDataset &dataset, const QString &path, const std::string &prefix,
                             QStringList *names)
{
    names->clear();
    for (int field = 0; field < dataset.fieldCount(); ++field)
        *names << QString::fromStdString(dataset.fieldName(field));
    ExportStyle style;
    style.prefix = prefix;
    style.fieldNames = true;
    style.isoValues = true;
    exportToFile(dataset, path, style, QLocale(QLocale::German, QLocale::Germany));
    bool ok = false;
    const QByteArray loaded =
        loadJsFilesWithNode({path}, {QString::fromStdString(prefix)}, &ok);
    return ok ? QJsonDocument::fromJson(loaded).array().at(0).toObject() : QJsonObject();
}

// The expected dataset is walked from its first row. Each cell's UTF-8 bytes are compared with the
// text rebuilt from the code units, or, for fields named in hexFields, with the hex of those
// units. The first mismatch is returned as "row r, name: got != wanted".
QString differenceFromRenderings(const QJsonArray &cols, TestDataset &expected,
                                 const QStringList &names, const QStringList &hexFields,
                                 bool upperHex, int rows)
{
    int row = 0;
    for (expected.first(); !expected.eof(); expected.next(), ++row) {
        for (int field = 0; field < expected.fieldCount(); ++field) {
            const QJsonArray units = cols.at(field).toArray().at(row).toArray();
            const std::string_view want = expected.cell(field).bytes;
            const QString wanted = QString::fromUtf8(want.data(), qsizetype(want.size()));
            QString got = codeUnitsAsText(units);
            if (hexFields.contains(names[field])) {
                const QByteArray hex = codeUnitsAsHex(units);
                got = QString::fromLatin1(upperHex ? hex.toUpper() : hex);
            }
            if (got != wanted)
                return QStringLiteral("row %1, %2: %3 != %4").arg(row).arg(names[field], got, wanted);
        }
    }
    // The row count is checked only after every row matched: 2 rows read with rows 3 gives "2 rows
    // where 3 were expected".
    return row == rows ? QString() : QStringLiteral("%1 rows where %2 were expected").arg(row).arg(rows);
}

// The cell at the cursor's current row is formatted as in US English.
QByteArray cellText(const TestDataset &dataset, int field)
{
    std::string text;
    CellFormat(QLocale(QLocale::English, QLocale::UnitedStates)).append(text, dataset.cell(field));
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace testsupport

// Each row gives a statement text, whether its run should fail, and the x values of table w
// expected to remain afterwards.
void testsupport::addTextTransactionRows()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("kept");
    // Regression: SQLite and MariaDB kept the INSERT, PostgreSQL did not.
    QTest::newRow("last statement fails")
        << "INSERT INTO w VALUES (1); SELECT * FROM no_such_table" << true << QStringList();
    QTest::newRow("middle statement fails")
        << "INSERT INTO w VALUES (1); INSERT INTO no_such_table VALUES (2); SELECT 1" << true
        << QStringList();
    QTest::newRow("last statement writes and fails")
        << "INSERT INTO w VALUES (1); INSERT INTO w VALUES (2), (1)" << true << QStringList();
    QTest::newRow("every statement runs")
        << "INSERT INTO w VALUES (1); INSERT INTO w VALUES (2); SELECT x FROM w ORDER BY x" << false
        << QStringList{"1", "2"};
    // The expected values include 2 as well as 1, although the text ends in a failing SELECT.
    QTest::newRow("the text's own transaction stays")
        << "BEGIN; INSERT INTO w VALUES (1); COMMIT; INSERT INTO w VALUES (2); "
           "SELECT * FROM no_such_table"
        << true << QStringList{"1", "2"};
}

// The first field is read from the first row to the end and formatted in the C locale. The cursor
// is left at its end.
QStringList testsupport::firstFieldValues(TestDataset &dataset)
{
    const CellFormat format(QLocale::c());
    QStringList values;
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        std::string text;
        format.append(text, dataset.cell(0));
        values << QString::fromStdString(text);
    }
    return values;
}
