// Shared helpers of the test programs: real SQLite files, Node.js, exports.
#pragma once

#include "query/connection.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <string>

class ExportTask;
class GridLoader;
class QLocale;
class TestDataset;

struct ExportStyle;

namespace testsupport {

// Creates an SQLite file at `path` by running `script` (statements separated
// by semicolons) on it. Fails the current test on error.
bool makeSqliteFile(const QString &path, const std::string &script);

// The script for makeSqliteFile() of a file whose schema is corrupt: table
// t's CREATE statement is cut off inside a quoted text that holds line breaks,
// so that SQLite's message about it spans three lines.
inline constexpr const char *kCorruptSchemaScript =
    "CREATE TABLE t (x int); PRAGMA writable_schema = ON; "
    "UPDATE sqlite_schema SET sql = 'CREATE TABLE t (x int,\n  y int, ''oops\n  here' "
    "WHERE name = 't'";

// Exports `dataset` into `path` with the C.UTF-8 cell format rules of en_US
// and returns the file's bytes.
QByteArray exportToFile(TestDataset &dataset, const QString &path);

// `statement` exported from each of `databases` (a cluster's entry point and
// a plain server holding the same data) in `reading`, into NAME-0.js and
// NAME-1.js under `folder`; the two files' bytes.
std::array<QByteArray, 2> exportFromBoth(const std::array<std::string, 2> &databases,
                                         const QString &statement, ResultReading reading,
                                         const QString &folder, const QString &name);

// The same statement written by zarno-export from each database, into
// NAME-0.js and NAME-1.js under `folder`; the two files' bytes. `failure`
// gets the first run's error that did not exit cleanly, or stays empty.
std::array<QByteArray, 2> exporterFromBoth(const std::array<std::string, 2> &databases,
                                           const QString &statement, const QString &folder,
                                           const QString &name, QString *failure);

// Why `cluster`, exported through `route`, is not the same file as `plain`
// with at least one record; empty when it is.
QString clusterFileDifference(const QByteArray &cluster, const QByteArray &plain,
                              const QString &route);

// The same with the .js file's options of `style`, cells written the way
// `locale`'s regional settings write them (ISO values aside).
QByteArray exportToFile(TestDataset &dataset, const QString &path, const ExportStyle &style,
                        const QLocale &locale);

// A grid loader of `dataset`'s open result, which it takes; not started.
std::shared_ptr<GridLoader> gridLoader(TestDataset &dataset);
// Starts `loader` and the window's background export of its rows into
// `path`, cancels the export once the loader waits on a server that sends
// nothing, and waits for it to end. The loader is left waiting.
std::shared_ptr<ExportTask> cancelExportWhileServerIsSilent(const std::shared_ptr<GridLoader> &loader,
                                                            const QString &path);

// Runs `node` with `script` (given on the command line) and `arguments`;
// returns its standard output. `ok` tells whether it exited 0.
QByteArray runNode(const QString &script, const QStringList &arguments, bool *ok,
                   QByteArray *errors = nullptr);

// Loads a generated .js file in Node.js and returns its records as JSON text:
// {"fields":F,"recs":R,"cols":[[cell, ...], ...]}. Strings keep every code
// unit: "\u00ff" stays one unit, so bytes can be compared.
QByteArray loadJsWithNode(const QString &jsPath, bool *ok);

// Loads generated .js files one after the other into one Node.js context,
// as a page loads several script tags, and returns what the context holds
// afterwards for each variable prefix in `prefixes`, as a JSON array with one
// object per prefix: {"fields":F,"recs":R,"names":[...] or null,"cols":[...]}
// (names as JSON strings, cells as in loadJsWithNode).
QByteArray loadJsFilesWithNode(const QStringList &jsPaths, const QStringList &prefixes, bool *ok);

// A file's bytes, or "<missing>" when it cannot be read.
QByteArray readAll(const QString &path);
// Writes `bytes` to `path`, replacing it; fails the current test otherwise.
void writeAll(const QString &path, const QByteArray &bytes);

// The rows every engine's test of statement texts as one transaction shares:
// columns "statement" (run on a fresh, empty table w (x int PRIMARY KEY)),
// "fails" and "kept" (the rows of w afterwards, in order).
void addTextTransactionRows();

// The values of the first field of every record of `dataset`'s result, as
// text.
QStringList firstFieldValues(TestDataset &dataset);

// The path of zarno-export beside the test program.
QString exporterPath();

// How a run of zarno-export ended: exitCode is -1 when a signal ended it (or
// it never ended within two minutes).
struct ExporterRun
{
    int exitCode = -1;
    QByteArray out, err;
};
ExporterRun runExporter(const QStringList &arguments, const QString &workingDirectory = QString());

// How to run a program for runProgram(): its folder, what its standard input
// holds (closed after), and changes to the test's environment: "NAME=VALUE"
// sets, "-NAME" removes.
struct RunSettings
{
    QString workingDirectory{};
    QByteArray input{};
    QStringList environment{};
};
// Runs `program` in a session of its own, without a controlling terminal
// (so a login prompt can never wait for someone to type), and waits up to two
// minutes for it.
ExporterRun runProgram(const QString &program, const QStringList &arguments,
                       const RunSettings &settings = {});
// A program built beside the test program ("zarno", "zarno-export").
QString builtProgram(const QString &name);

// A small tmpfs mounted on a fresh folder for the life of the object, to run
// a disk full. Mounting needs root (CI runs the tests as root); when it is
// not possible, isMounted() is false and why() says so, for QSKIP.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    const QByteArray &why() const { return m_why; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Fills the file system to its last byte with a file of its own.
    void fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QByteArray m_why;
};

// The result of `dataset` written to `path` as a .js file with ISO values,
// field names and `prefix`, by a German program, as Node.js loads it:
// {fields, recs, names, cols}; empty when Node could not load it. `names`
// gets the result's field names.
QJsonObject exportIsoForNode(TestDataset &dataset, const QString &path, const std::string &prefix,
                             QStringList *names);

// Each cell of `cols` (as exportIsoForNode gives them) against the text
// cells of `expected`, the database's own rendering, row by row; a field
// that `isHex` names compares as hex (upper case when `upperHex`). The
// first difference, or the row count when it is not `rows`; empty when
// everything is the same.
QString differenceFromRenderings(const QJsonArray &cols, TestDataset &expected,
                                 const QStringList &names, const QStringList &hexFields,
                                 bool upperHex, int rows);

// The current record's cell of `field` as the window writes it in
// American English.
QByteArray cellText(const TestDataset &dataset, int field);

// A cell as Node.js read it, an array of UTF-16 code units: as text, and
// (for bytes, each one unit) as lower-case hex, a unit above 0xFF as '?'.
QString codeUnitsAsText(const QJsonArray &units);
QByteArray codeUnitsAsHex(const QJsonArray &units);

} // namespace testsupport
