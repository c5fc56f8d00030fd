// zarno-export as a script would use it: success is silent, a failure is one
// clear line and leaves the previous output file as it was.
#include "testsupport.h"

#include "cli/exportoptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::readAll;

using Run = testsupport::ExporterRun;
using testsupport::runExporter;

class TestExportCli : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void styleFromOptions_data();
    void styleFromOptions();
    void onATerminal_data();
    void onATerminal();
    void locales_data();
    void locales();
    void serverClientsLoadedWhenNeeded_data();
    void serverClientsLoadedWhenNeeded();
    void exportsDemoSilently();
    void standardOutput();
    void sqlFile();
    void sqlFileReadsAsTheWindowDoes_data();
    void sqlFileReadsAsTheWindowDoes();
    void failures_data();
    void failures();
    void corruptSchemaIsOneLine();
    void help();
    void nulEndsTheStatement();
    void statementFileSize_data();
    void statementFileSize();
    void outputIsTheDatabase_data();
    void outputIsTheDatabase();
    void outputIsNoRegularFile();
    void fullDiskKeepsPreviousFile();
    void fileNamedLikeKeywords();
};

namespace {

// What a test row expects on standard output: exactly this, (from "...")
// an output that ends so, or (from "*") one that holds it.
void compareOutput(const QByteArray &out, const QByteArray &expected)
{
    if (expected.startsWith("*"))
        QVERIFY2(out.contains(expected.mid(1)), out.constData());
    else if (expected.startsWith("..."))
        QVERIFY2(out.endsWith(expected.mid(3)), out.constData());
    else
        QCOMPARE(out, expected);
}

// One line on standard error: exactly this, or (ending in "...\n") one line
// that starts so (a system's reason that varies).
void compareLine(const QByteArray &err, const QByteArray &expected)
{
    if (expected.endsWith("...\n")) {
        QVERIFY2(err.startsWith(expected.chopped(4)) && err.count('\n') == 1 && err.endsWith('\n'),
                 err.constData());
        return;
    }
    QCOMPARE(err, expected);
}

// The last record of a one-field export of 'a', as SQLite gives it.
constexpr const char *kRecordA = "...record0[0] = \"a\"; \r\n";

} // namespace

// The command line as getopt_long reads it, and what each call prints and
// ends with: 0 written, 1 the command line, 2 the database cannot be reached,
// 3 the statement failed, 4 the output cannot be written; a failure is one
// line on standard error.
void TestExportCli::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // DIR: a fresh folder
    QTest::addColumn<QByteArray>("input");      // standard input
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out"); // exact, or "..." and the end
    QTest::addColumn<QByteArray>("err"); // "<usage>": the --help text

    const QByteArray none;
    const QByteArray select = "SELECT 'a' AS x";
    QTest::newRow("no arguments") << QStringList{} << none << 1 << none << QByteArray("<usage>");
    QTest::newRow("--help") << QStringList{"--help"} << none << 0
                            << QByteArray("...cannot be written.\n") << none;
    QTest::newRow("-h among others") << QStringList{"-s", "SELECT 1", "-h"} << none << 0
                                     << QByteArray("...cannot be written.\n") << none;
    QTest::newRow("-V") << QStringList{"-V"} << none << 0 << QByteArray("zarno-export 1.0\n")
                        << none;
    QTest::newRow("--version") << QStringList{"--version"} << none << 0
                               << QByteArray("zarno-export 1.0\n") << none;
    QTest::newRow("long options") << QStringList{"--sql", select, "--output", "-"} << none << 0
                                  << QByteArray(kRecordA) << none;
    QTest::newRow("long options with =") << QStringList{"--sql=" + select, "--output=-"} << none
                                         << 0 << QByteArray(kRecordA) << none;
    QTest::newRow("-sVALUE -oFILE")
        << QStringList{"-s" + select, "-o-"} << none << 0 << QByteArray(kRecordA) << none;
    QTest::newRow("a long option shortened")
        << QStringList{"--sql-f", "-", "--out", "-"} << QByteArray(select) << 0
        << QByteArray(kRecordA) << none;
    QTest::newRow("options after -- are arguments")
        << QStringList{"-s", select, "-o", "-", "--", "-q"} << none << 1 << none
        << QByteArray("zarno-export: unexpected argument '-q' (see --help)\n");
    QTest::newRow("-- before nothing")
        << QStringList{"-s", select, "-o", "-", "--"} << none << 0 << QByteArray(kRecordA) << none;
    QTest::newRow("a value that starts with a dash")
        << QStringList{"-s", "-- a comment\nSELECT 'a' AS x", "-o", "-"} << none << 0
        << QByteArray(kRecordA) << none;
    QTest::newRow("-f - reads standard input")
        << QStringList{"-f", "-", "-o", "-"} << QByteArray("SELECT 'a' AS x;\n") << 0
        << QByteArray(kRecordA) << none;
    QTest::newRow("--sql-file - reads Latin-1 as the window does")
        << QStringList{"--sql-file", "-", "-o", "-"} << QByteArray("SELECT 'caf\xe9' AS x") << 0
        << QByteArray("...record0[0] = \"caf\xc3\xa9\"; \r\n") << none;
    QTest::newRow("-q") << QStringList{"-q", "-s", select, "-o", "-"} << none << 0
                        << QByteArray(kRecordA) << none;
    QTest::newRow("--format js") << QStringList{"--format", "js", "-s", select, "-o", "-"} << none
                                 << 0 << QByteArray(kRecordA) << none;
    // The format reaches the writer: by --format, else by the output's name.
    QTest::newRow("--format csv") << QStringList{"--format", "csv", "-s", select, "-o", "-"} << none
                                  << 0 << QByteArray("x\r\na\r\n") << none;
    QTest::newRow("--format=json") << QStringList{"--format=json", "-s", select, "-o", "-"} << none
                                   << 0 << QByteArray("[\n{\"x\":\"a\"}\n]\n") << none;
    QTest::newRow("--format mjs") << QStringList{"--format", "mjs", "-s", select, "-o", "-"} << none
                                  << 0 << QByteArray("...export default [\n{\"x\":\"a\"}\n];\n")
                                  << none;
    // The .js file's options reach the writer.
    QTest::newRow("--field-names") << QStringList{"--field-names", "-s", select, "-o", "-"} << none
                                   << 0 << QByteArray("*\r\nvar names =[\"x\"];\r\n") << none;
    QTest::newRow("--prefix") << QStringList{"--prefix", "shop_", "-s", select, "-o", "-"} << none
                              << 0 << QByteArray("...shop_record0[0] = \"a\"; \r\n") << none;
    QTest::newRow("--iso") << QStringList{"--iso", "-s", "SELECT placed_at FROM orders LIMIT 1",
                                          "-o", "-"}
                           << none << 0
                           << QByteArray("...record0[0] = \"2024-01-02T10:26:30\"; \r\n") << none;

    // 1: the command line.
    QTest::newRow("unknown long option")
        << QStringList{"--bogus"} << none << 1 << none
        << QByteArray("zarno-export: unknown option '--bogus' (see --help)\n");
    QTest::newRow("unknown long option with a value")
        << QStringList{"--bogus=1", "-s", select, "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: unknown option '--bogus' (see --help)\n");
    QTest::newRow("unknown short option")
        << QStringList{"-s", select, "-qx", "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: unknown option '-x' (see --help)\n");
    QTest::newRow("short option without its value")
        << QStringList{"-o", "-", "-s"} << none << 1 << none
        << QByteArray("zarno-export: option -s needs a value (see --help)\n");
    QTest::newRow("long option without its value")
        << QStringList{"-s", select, "--output"} << none << 1 << none
        << QByteArray("zarno-export: option --output needs a value (see --help)\n");
    QTest::newRow("a value for a flag")
        << QStringList{"--quiet=yes", "-s", select, "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: option --quiet takes no value\n");
    QTest::newRow("an argument of no option")
        << QStringList{"-s", select, "-o", "-", "extra"} << none << 1 << none
        << QByteArray("zarno-export: unexpected argument 'extra' (see --help)\n");
    QTest::newRow("both --sql and --sql-file")
        << QStringList{"-s", select, "-f", "-", "-o", "-"} << none << 1 << none
        << QByteArray(
               "zarno-export: give the statement with exactly one of --sql and --sql-file\n");
    QTest::newRow("no output") << QStringList{"-s", select} << none << 1 << none
                               << QByteArray("zarno-export: give the output file with --output "
                                             "(- for standard output)\n");
    QTest::newRow("unknown format")
        << QStringList{"--format", "xml", "-s", select, "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: --format must be js, json, mjs or csv, not 'xml'\n");
    QTest::newRow("prefix that starts with a digit")
        << QStringList{"--prefix", "1st", "-s", select, "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: The prefix \"1st\" must start with a letter, '_' or '$' to "
                      "begin a JavaScript variable name\n");
    QTest::newRow("prefix with a dash")
        << QStringList{"--prefix=my-data", "-s", select, "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: The prefix \"my-data\" may hold only letters, digits, '_' "
                      "and '$'\n");
    // Regression: an empty statement failed as a statement (3), after connecting.
    QTest::newRow("empty --sql") << QStringList{"-s", "", "-o", "-"} << none << 1 << none
                                 << QByteArray("zarno-export: the statement given with --sql is "
                                               "empty\n");
    QTest::newRow("--sql of blanks, before the server is tried")
        << QStringList{"-d", "postgresql://ann@127.0.0.1:1/sales", "-s", " \n\t", "-o", "-"} << none
        << 1 << none << QByteArray("zarno-export: the statement given with --sql is empty\n");
    QTest::newRow("empty standard input")
        << QStringList{"-f", "-", "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: the statement on standard input is empty\n");
    QTest::newRow("empty statement file")
        << QStringList{"-f", "/dev/null", "-o", "-"} << none << 1 << none
        << QByteArray("zarno-export: the statement file /dev/null is empty\n");
    QTest::newRow("standard input that is a folder")
        << QStringList{"-f", "-", "-o", "-", "STDIN=/"} << none << 1 << none
        << QByteArray("zarno-export: Cannot read standard input: Is a directory\n");

    // 2: the database cannot be opened or reached.
    QTest::newRow("missing SQLite file")
        << QStringList{"-d", "DIR/none.db", "-s", select, "-o", "-"} << none << 2 << none
        << QByteArray("zarno-export: unable to open database file: DIR/none.db\n");
    QTest::newRow("PostgreSQL server not there")
        << QStringList{"-d", "postgresql://ann@127.0.0.1:1/sales", "-s", select, "-o", "-"} << none
        << 2 << none
        << QByteArray("zarno-export: connection to server at \"127.0.0.1\", port 1 failed: "
                      "Connection refused Is the server running on that host and accepting "
                      "TCP/IP connections?\n");
    QTest::newRow("MariaDB server not there")
        << QStringList{"-d", "mariadb://ann@127.0.0.1:1/sales", "-s", select, "-o", "-"} << none
        << 2 << none << QByteArray("zarno-export: Can't connect to server on '127.0.0.1' (...\n");
    QTest::newRow("MariaDB address that cannot be read")
        << QStringList{"-d", "mariadb://ann@db:99999/sales", "-s", select, "-o", "-"} << none << 2
        << none
        << QByteArray("zarno-export: The database address is not valid: the port must be a "
                      "number from 1 to 65535\n");

    // 3: the statement failed.
    QTest::newRow("statement fails")
        << QStringList{"-s", "SELECT * FROM nowhere", "-o", "-"} << none << 3 << none
        << QByteArray("zarno-export: no such table: nowhere\n");

    // 4: the output cannot be written.
    QTest::newRow("output in a missing folder")
        << QStringList{"-s", select, "-o", "DIR/none/out.js"} << none << 4 << none
        << QByteArray("zarno-export: Cannot create file DIR/none/out.js: No such file or "
                      "directory\n");
    QTest::newRow("output is a folder")
        << QStringList{"-s", select, "-o", "DIR"} << none << 4 << none
        << QByteArray("zarno-export: Cannot write to DIR: Is a directory\n");
    QTest::newRow("standard output closed")
        << QStringList{"-s", select, "-o", "-", "STDOUT=closed"} << none << 4 << none
        << QByteArray("zarno-export: Cannot write to -: Bad file descriptor\n");
    // Regression: these exited 4 without a word.
    QTest::newRow("--help with standard output closed")
        << QStringList{"--help", "STDOUT=closed"} << none << 4 << none
        << QByteArray("zarno-export: cannot write the help: Bad file descriptor\n");
    QTest::newRow("--version with standard output closed")
        << QStringList{"--version", "STDOUT=closed"} << none << 4 << none
        << QByteArray("zarno-export: cannot write the version: Bad file descriptor\n");
    QTest::newRow("--version into a full disk")
        << QStringList{"--version", "STDOUT=/dev/full"} << none << 4 << none
        << QByteArray("zarno-export: cannot write the version: No space left on device\n");
}

void TestExportCli::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    const QByteArray dirPath = dir.path().toUtf8();
    arguments.replaceInStrings("DIR", dir.path());
    err.replace("DIR", dirPath);

    // Standard input or output other than a pipe: through the shell.
    QString redirect;
    if (arguments.removeOne("STDIN=/"))
        redirect = " </";
    if (arguments.removeOne("STDOUT=closed"))
        redirect = " >&-";
    if (arguments.removeOne("STDOUT=/dev/full"))
        redirect = " >/dev/full";
    Run run;
    if (redirect.isEmpty()) {
        run = testsupport::runProgram(testsupport::exporterPath(), arguments, {.input = input});
    } else {
        QStringList shell{"-c", "exec \"$0\" \"$@\"" + redirect, testsupport::exporterPath()};
        run = testsupport::runProgram("/bin/sh", shell + arguments);
    }
    if (err == "<usage>")
        err = runExporter({"--help"}).out;
    compareLine(run.err, err);
    compareOutput(run.out, out);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The file format and the .js file's options reach the export.
void TestExportCli::styleFromOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("fieldNames");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("iso");
    const int js = int(ExportFormat::JavaScript), json = int(ExportFormat::Json),
              mjs = int(ExportFormat::Module), csv = int(ExportFormat::Csv);
    QTest::newRow("plain .js") << QStringList{"-o", "out.js"} << js << false << "" << false;
    QTest::newRow("standard output") << QStringList{"-o", "-"} << js << false << "" << false;
    QTest::newRow(".json") << QStringList{"-o", "out.json"} << json << false << "" << false;
    QTest::newRow(".MJS") << QStringList{"-o", "OUT.MJS"} << mjs << false << "" << false;
    QTest::newRow(".csv") << QStringList{"-o", "out.csv"} << csv << false << "" << false;
    QTest::newRow("--format wins over the name")
        << QStringList{"--format", "js", "-o", "out.csv"} << js << false << "" << false;
    QTest::newRow("--format=csv to standard output")
        << QStringList{"--format=csv", "-o", "-"} << csv << false << "" << false;
    QTest::newRow("the .js options")
        << QStringList{"--field-names", "--prefix", "shop_", "--iso", "-o", "out.js"} << js << true
        << "shop_" << true;
    QTest::newRow("$ and _ in the prefix")
        << QStringList{"--prefix=$_a1", "-o", "-"} << js << false << "$_a1" << false;
}

void TestExportCli::styleFromOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, format);
    QFETCH(bool, fieldNames);
    QFETCH(QString, prefix);
    QFETCH(bool, iso);
    std::vector<std::string> words{"-s", "SELECT 1"};
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    const ExportStyle style = exportStyle(parseExportOptions(words));
    QCOMPARE(int(style.format), format);
    QCOMPARE(style.fieldNames, fieldNames);
    QCOMPARE(QString::fromStdString(style.prefix), prefix);
    QCOMPARE(style.isoValues, iso);
}

namespace {

struct TerminalRun
{
    int status = -1;
    QByteArray seen; // what the terminal showed: standard output and error
};

// Runs zarno-export with standard input, output and error on a
// pseudo-terminal of its own (its controlling terminal), as in an
// interactive shell; `shell` is a shell command in which "$EXPORTER" and
// "$DIR" stand for the program and a fresh folder.
TerminalRun onTerminal(const QString &shell, const QString &dir)
{
    TerminalRun run;
    const QByteArray exporter = testsupport::exporterPath().toUtf8();
    const QByteArray folder = dir.toUtf8();
    const QByteArray command = shell.toUtf8();
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0) {
        ::setenv("EXPORTER", exporter.constData(), 1);
        ::setenv("DIR", folder.constData(), 1);
        ::execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(master, block, sizeof block);
        if (got <= 0)
            break; // EIO once the child and its terminal are gone
        run.seen.append(block, got);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    ::close(master);
    return run;
}

} // namespace

// The progress bar shows only on a terminal, never in the data, and a
// failure's line starts a line of its own without a blank line before it.
void TestExportCli::onATerminal_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<QByteArray>("shown"); // exact, or "..." and the end
    const QString rows =
        "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 3000) "
        "SELECT v FROM n";
    QTest::newRow("a file: the bar, then its line ended")
        << "\"$EXPORTER\" -s '" + rows + "' -o \"$DIR/out.js\"" << 0 << true
        << QByteArray("...] 100%\r\n");
    QTest::newRow("-q: nothing") << "\"$EXPORTER\" -q -s '" + rows + "' -o \"$DIR/out.js\"" << 0
                                 << false << QByteArray();
    // Regression: "100%/* Created by..." when the data went to the terminal too.
    QTest::newRow("-o - on the terminal: the data alone")
        << "\"$EXPORTER\" -s '" + rows + "' -o -" << 0 << false
        << QByteArray("...record0[2999] = \"3000\"; \r\r\n"); // the terminal's CR too
    QTest::newRow("-o /dev/tty: the data alone")
        << "\"$EXPORTER\" -s '" + rows + "' -o /dev/tty" << 0 << false
        << QByteArray("...record0[2999] = \"3000\"; \r\r\n");
    QTest::newRow("-o - into a file: the bar")
        << "\"$EXPORTER\" -s '" + rows + "' -o - > \"$DIR/out.js\"" << 0 << true
        << QByteArray("...] 100%\r\n");
    QTest::newRow("failure before any bar: one line")
        << "\"$EXPORTER\" -s 'SELECT * FROM nowhere' -o \"$DIR/out.js\"" << 3 << false
        << QByteArray("zarno-export: no such table: nowhere\r\n");
    QTest::newRow("standard error elsewhere: no bar")
        << "\"$EXPORTER\" -s '" + rows + "' -o \"$DIR/out.js\" 2>/dev/null" << 0 << false
        << QByteArray();
}

void TestExportCli::onATerminal()
{
    QFETCH(QString, shell);
    QFETCH(int, status);
    QFETCH(bool, bar);
    QFETCH(QByteArray, shown);
    QTemporaryDir dir;
    const TerminalRun run = onTerminal(shell, dir.path());
    QCOMPARE(run.status, status);
    QCOMPARE(run.seen.contains("] 100%"), bar);
    QCOMPARE(run.seen.contains("\r["), bar);
    compareOutput(run.seen, shown);
}

// Dates and times follow LC_TIME, numbers LC_NUMERIC, each overridden by
// LC_ALL and defaulting to LANG, as POSIX orders them. Qt's own data gives
// the layouts, so the locales need not be generated on the system.
void TestExportCli::locales_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("cells");
    const QStringList none{"-LC_ALL", "-LC_TIME", "-LC_NUMERIC", "-LANG"};
    const QByteArray us = "\"12.4\"; record1[0] = \"1/2/24 10:26:30 AM\"";
    const QByteArray german = "\"12,4\"; record1[0] = \"02.01.24 10:26:30\"";
    QTest::newRow("nothing set: C") << none << us;
    QTest::newRow("LANG") << none + QStringList{"LANG=de_DE.UTF-8"} << german;
    // Regression: US dates, the language being LANG's.
    QTest::newRow("LC_TIME over LANG")
        << none + QStringList{"LANG=C", "LC_TIME=de_DE.UTF-8"}
        << QByteArray("\"12.4\"; record1[0] = \"02.01.24 10:26:30\"");
    QTest::newRow("LC_NUMERIC over LANG")
        << none + QStringList{"LANG=C", "LC_NUMERIC=de_DE.UTF-8"}
        << QByteArray("\"12,4\"; record1[0] = \"1/2/24 10:26:30 AM\"");
    QTest::newRow("LC_ALL over both")
        << none + QStringList{"LC_ALL=C.UTF-8", "LANG=de_DE.UTF-8", "LC_TIME=de_DE.UTF-8",
                              "LC_NUMERIC=de_DE.UTF-8"}
        << us;
    QTest::newRow("LC_ALL German")
        << none + QStringList{"LC_ALL=de_DE.UTF-8", "LC_TIME=C"} << german;
    QTest::newRow("empty ones do not count")
        << none + QStringList{"LC_ALL=", "LC_TIME=", "LANG=de_DE.UTF-8"} << german;
    QTest::newRow("three of them")
        << none + QStringList{"LANG=fr_FR.UTF-8", "LC_TIME=en_US.UTF-8", "LC_NUMERIC=de_DE.UTF-8"}
        << QByteArray("\"12,4\"; record1[0] = \"1/2/24 10:26:30 AM\"");
}

void TestExportCli::locales()
{
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, cells);
    const Run run = testsupport::runProgram(
        testsupport::exporterPath(),
        {"-s", "SELECT total, placed_at FROM orders WHERE id = 1", "-o", "-"},
        {.environment = environment});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.endsWith("record0[0] = " + cells + "; \r\n"), run.out.constData());
}

// libpq and MariaDB Connector/C are loaded only for an address of theirs:
// an export of an SQLite file starts without either (and what they pull in:
// Kerberos, LDAP, TLS). The dynamic loader lists what it loads.
void TestExportCli::serverClientsLoadedWhenNeeded_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("libpq");
    QTest::addColumn<bool>("mariadb");
    QTest::newRow("the demo database") << "" << 0 << false << false;
    QTest::newRow("an SQLite file") << "DEMO" << 0 << false << false;
    QTest::newRow("a PostgreSQL address")
        << "postgresql://ann@127.0.0.1:1/sales" << 2 << true << false;
    QTest::newRow("libpq keywords") << "host=127.0.0.1 port=1 dbname=sales" << 2 << true << false;
    QTest::newRow("a MariaDB address") << "mariadb://ann@127.0.0.1:1/sales" << 2 << false << true;
}

void TestExportCli::serverClientsLoadedWhenNeeded()
{
    QFETCH(QString, database);
    QFETCH(int, status);
    QFETCH(bool, libpq);
    QFETCH(bool, mariadb);
    database.replace("DEMO", QCoreApplication::applicationDirPath() + "/demo.sqlite");
    QTemporaryDir dir;
    const Run run = testsupport::runProgram(
        testsupport::exporterPath(), {"-d", database, "-s", "SELECT 1 AS a", "-o", "-"},
        {.environment = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + dir.filePath("loaded")}});
    QVERIFY2(run.exitCode == status, run.err.constData());
    QByteArray loaded;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        loaded += readAll(dir.filePath(name));
    QVERIFY2(loaded.contains("libsqlite3.so"), "the loader's list is empty");
    QCOMPARE(loaded.contains("libpq.so"), libpq);
    QCOMPARE(loaded.contains("libmariadb.so"), mariadb);
}

void TestExportCli::exportsDemoSilently()
{
    QTemporaryDir dir;
    QString js = dir.filePath("customers.js");
    Run run = runExporter({"--sql", "SELECT id, name FROM customers ORDER BY id", "--output", js});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray());
    QByteArray file = readAll(js);
    QVERIFY(file.startsWith("/* Created by Zarno - JavaScript generator\r\n"));
    QVERIFY(file.contains("var recs =100;\r\n"));
    QVERIFY(file.contains(
        "record0[0] = \"1\"; record1[0] = \"Caf\xC3\xA9 \\\"Le Petit\\\" Zinc\"; \r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"customers.js"});
}

void TestExportCli::standardOutput()
{
    Run run = runExporter({"-s", "SELECT 'a' AS x UNION ALL SELECT 'b'", "-o", "-"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.endsWith("/* */ \r\nrecord0[0] = \"a\"; \r\nrecord0[1] = \"b\"; \r\n"));
}

void TestExportCli::sqlFile()
{
    QTemporaryDir dir;
    QString sql = dir.filePath("q.sql");
    QFile file(sql);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("-- products without stock\r\nSELECT name\r\nFROM products\r\nWHERE stock = 0;\r\n");
    file.close();
    Run run = runExporter({"--sql-file", sql, "--output=-"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.endsWith("record0[0] = \"Sumatra Mandheling\"; \r\n"));
}

void TestExportCli::sqlFileReadsAsTheWindowDoes_data()
{
    // The window loads a file as UTF-8 or else Latin-1, with LF line ends;
    // a literal spanning lines must reach the engine the same from here.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::newRow("CR LF inside a literal")
        << QByteArray("SELECT 'a\r\nb' AS x") << QString::fromUtf8("SELECT 'a\nb' AS x");
    QTest::newRow("lone CR inside a literal")
        << QByteArray("SELECT 'a\rb' AS x") << QString::fromUtf8("SELECT 'a\nb' AS x");
    QTest::newRow("Latin-1 byte") << QByteArray("SELECT 'caf\xe9' AS x")
                                  << QString::fromUtf8("SELECT 'caf\u00e9' AS x");
    QTest::newRow("UTF-8 kept") << QByteArray("SELECT 'caf\xc3\xa9' AS x")
                                << QString::fromUtf8("SELECT 'caf\u00e9' AS x");
}

void TestExportCli::sqlFileReadsAsTheWindowDoes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QTemporaryDir dir;
    const QString sql = dir.filePath("q.sql");
    testsupport::writeAll(sql, file);
    const Run fromFile = runExporter({"--sql-file", sql, "-o", "-"});
    const Run fromText = runExporter({"-s", typed, "-o", "-"});
    QVERIFY2(fromFile.exitCode == 0, fromFile.err.constData());
    QVERIFY2(fromText.exitCode == 0, fromText.err.constData());
    QCOMPARE(fromFile.out, fromText.out);
}

void TestExportCli::failures_data()
{
    QTest::addColumn<QStringList>("arguments"); // "OUT" stands for the output path
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("bad statement") << QStringList{"--sql", "SELECT * FROM nowhere", "-o", "OUT"}
                                   << 3 << QByteArray("zarno-export: no such table: nowhere\n");
    QTest::newRow("missing database")
        << QStringList{"--database", "/nonexistent/shop.db", "--sql", "SELECT 1", "-o", "OUT"} << 2
        << QByteArray("zarno-export: unable to open database file: /nonexistent/shop.db\n");
    QTest::newRow("no statement")
        << QStringList{"-o", "OUT"} << 1
        << QByteArray(
               "zarno-export: give the statement with exactly one of --sql and --sql-file\n");
    QTest::newRow("shortened option that fits two")
        << QStringList{"--sq", "SELECT 1", "-o", "OUT"} << 1
        << QByteArray("zarno-export: option '--sq' is ambiguous (see --help)\n");
    QTest::newRow("read timeout that is no number")
        << QStringList{"--read-timeout", "soon", "-s", "SELECT 1", "-o", "OUT"} << 1
        << QByteArray("zarno-export: --read-timeout needs a whole number of seconds, not 'soon'\n");
    QTest::newRow("missing statement file")
        << QStringList{"-f", "/nonexistent/q.sql", "-o", "OUT"} << 1
        << QByteArray(
               "zarno-export: Cannot read file /nonexistent/q.sql: No such file or directory\n");
    // Regression: a directory read as an empty statement ("There is no SQL statement to run").
    QTest::newRow("statement file is a directory")
        << QStringList{"-f", "/", "-o", "OUT"} << 1
        << QByteArray("zarno-export: Cannot read file /: Is a directory\n");
    // Regression: a statement without columns exited 0 with a 0-field file.
    // Regression: taken for an SQLite file name, and printed with its password.
    QTest::newRow("address of another scheme")
        << QStringList{"-d", "mysqlx://ann:hunter2@127.0.0.1/shop", "-s", "SELECT 1", "-o", "OUT"}
        << 2
        << QByteArray("zarno-export: Zarno cannot open mysqlx:// addresses: "
                      "mysqlx://ann@127.0.0.1/shop names a kind of database it does not read "
                      "(it reads SQLite files, postgresql:// and mariadb:// or mysql:// "
                      "addresses and odbc: connection strings)\n");
    // Regression: taken for a failed statement (3).
    const QString notDatabase = QStringLiteral(ZARNO_TESTS_DIR "/tst_exportcli.cpp");
    QTest::newRow("file that is no SQLite database")
        << QStringList{"-d", notDatabase, "-s", "SELECT 1", "-o", "OUT"} << 2
        << "zarno-export: file is not a database: " + notDatabase.toUtf8() + "\n";
    QTest::newRow("statement without a result")
        << QStringList{"-s", "PRAGMA foreign_keys = 1", "-o", "OUT"} << 3
        << QByteArray("zarno-export: the statement returns no result to export\n");
}

void TestExportCli::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QString js = dir.filePath("out.js");
    QFile previous(js);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("previous export");
    previous.close();
    arguments.replaceInStrings(QRegularExpression("^OUT$"), js);

    Run run = runExporter(arguments);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.err, message);
    QCOMPARE(readAll(js), QByteArray("previous export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.js"});
}

// Regression: the schema's text came out with its line breaks, over three lines.
void TestExportCli::corruptSchemaIsOneLine()
{
    QTemporaryDir dir;
    const QString database = dir.filePath("corrupt.db");
    QVERIFY(testsupport::makeSqliteFile(database, testsupport::kCorruptSchemaScript));
    Run run = runExporter({"-d", database, "-s", "SELECT * FROM t", "-o", dir.filePath("t.js")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QByteArray("zarno-export: malformed database schema (t) - unrecognized "
                                 "token: \"'oops here\"\n"));
}

void TestExportCli::help()
{
    Run run = runExporter({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: zarno-export"));
}

void TestExportCli::nulEndsTheStatement()
{
    // Regression: a NUL in the statement file looped forever at 100% CPU.
    QTemporaryDir dir;
    const QString sql = dir.filePath("n.sql");
    testsupport::writeAll(sql, QByteArray("SELECT 1 AS a\0; DROP TABLE x", 29));
    Run run = runExporter({"--sql-file", sql, "-o", "-"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.endsWith("/* */ \r\nrecord0[0] = \"1\"; \r\n"), run.out.constData());
}

void TestExportCli::statementFileSize_data()
{
    // FILE is "SELECT 1 AS a" made `size` bytes long by a sparse run of NULs.
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    const QByteArray tooLarge = ": the statement file is larger than 256 MiB\n";
    // Regression: each was read until the memory ran out, then "std::bad_alloc" (3).
    QTest::newRow("/dev/zero") << "/dev/zero" << qint64(0) << 1
                               << "zarno-export: Cannot read file /dev/zero" + tooLarge;
    QTest::newRow("/dev/urandom") << "/dev/urandom" << qint64(0) << 1
                                  << "zarno-export: Cannot read file /dev/urandom" + tooLarge;
    QTest::newRow("standard input without end")
        << "STDIN=/dev/zero" << qint64(0) << 1
        << "zarno-export: Cannot read standard input" + tooLarge;
    QTest::newRow("a file one byte over 256 MiB")
        << "FILE" << qint64(268435457) << 1 << "zarno-export: Cannot read file FILE" + tooLarge;
    QTest::newRow("a file of 256 MiB") << "FILE" << qint64(268435456) << 0 << QByteArray();
}

void TestExportCli::statementFileSize()
{
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    const QString sql = dir.filePath("big.sql");
    testsupport::writeAll(sql, "SELECT 1 AS a");
    QVERIFY(QFile::resize(sql, size));
    file.replace("FILE", sql);
    err.replace("FILE", sql.toUtf8());
    const QStringList output{"-o", dir.filePath("out.js")};
    const Run run = file == "STDIN=/dev/zero"
                        ? testsupport::runProgram(
                              "/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\" </dev/zero",
                                                     testsupport::exporterPath(), "-f", "-"} +
                                             output)
                        : runExporter(QStringList{"-f", file} + output);
    QCOMPARE(run.err, err);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(QFileInfo::exists(dir.filePath("out.js")), status == 0);
}

void TestExportCli::outputIsTheDatabase_data()
{
    // DB is the database file, OTHER a second one, DIR their folder.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("clash");
    // Regression: each of these replaced the database with the .js file and exited 0.
    QTest::newRow("same path") << "DB"
                               << "SELECT * FROM t"
                               << "DB"
                               << "DB";
    QTest::newRow("through dot slash") << "s.db"
                                       << "SELECT * FROM t"
                                       << "./s.db"
                                       << "DB";
    QTest::newRow("through a symlink") << "DB"
                                       << "SELECT * FROM t"
                                       << "DIR/link.js"
                                       << "DB";
    QTest::newRow("file URI") << "file:DB?mode=ro"
                              << "SELECT * FROM t"
                              << "DB"
                              << "DB";
    QTest::newRow("attached database") << "DB"
                                       << "ATTACH 'OTHER' AS o; SELECT * FROM o.u"
                                       << "OTHER"
                                       << "OTHER";
    QTest::newRow("journal") << "DB"
                             << "SELECT * FROM t"
                             << "DB-journal"
                             << "DB-journal";
    QTest::newRow("write-ahead log") << "DB"
                                     << "SELECT * FROM t"
                                     << "DB-wal"
                                     << "DB-wal";
    // Regression: a journal not there yet, named relative to the run's folder
    // or belonging to an attached database, was written and broke the readers.
    QTest::newRow("journal by a bare name") << "DB"
                                            << "SELECT * FROM t"
                                            << "s.db-journal"
                                            << "DB-journal";
    QTest::newRow("attached database's journal") << "DB"
                                                 << "ATTACH 'OTHER' AS o; SELECT * FROM o.u"
                                                 << "OTHER-journal"
                                                 << "OTHER-journal";
}

void TestExportCli::outputIsTheDatabase()
{
    QFETCH(QString, database);
    QFETCH(QString, statement);
    QFETCH(QString, output);
    QFETCH(QString, clash);
    QTemporaryDir dir;
    const QString db = dir.filePath("s.db");
    const QString other = dir.filePath("o.db");
    QVERIFY(testsupport::makeSqliteFile(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    QVERIFY(testsupport::makeSqliteFile(other, "CREATE TABLE u(y); INSERT INTO u VALUES (2);"));
    QVERIFY(QFile::link(db, dir.filePath("link.js")));
    const QByteArray dbBytes = readAll(db), otherBytes = readAll(other);
    const auto place = [&](QString text) {
        return text.replace("OTHER", other).replace("DIR", dir.path()).replace("DB", db);
    };

    Run run = runExporter({"-d", place(database), "-s", place(statement), "-o", place(output)},
                          dir.path());
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(QString::fromUtf8(run.err), "zarno-export: Cannot write to " + place(output) +
                                             ": it is the database file " + place(clash) +
                                             " that the statement reads; choose another file\n");
    QCOMPARE(readAll(db), dbBytes);
    QCOMPARE(readAll(other), otherBytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
             (QStringList{"link.js", "o.db", "s.db"}));
}

void TestExportCli::outputIsNoRegularFile()
{
    // Regression: -o /dev/null replaced the device with a regular file, and a
    // FIFO's reader got nothing.
    Run toNull = runExporter({"-s", "SELECT 1", "-o", "/dev/null"});
    QCOMPARE(toNull.exitCode, 0);
    QVERIFY2(QFileInfo("/dev/null").isFile() == false && QFile::exists("/dev/null"),
             "/dev/null is no longer a device");
    QCOMPARE(readAll("/dev/null"), QByteArray());

    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.js");
    QVERIFY2(::mkfifo(fifo.toUtf8().constData(), 0600) == 0, "cannot make a FIFO");
    QProcess reader;
    reader.start("cat", {fifo});
    QVERIFY2(reader.waitForStarted(), "cannot start cat");
    Run run = runExporter({"-s", "SELECT 'a' AS x", "-o", fifo});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(reader.waitForFinished(60000), "the FIFO's reader never saw the end");
    QVERIFY2(reader.readAllStandardOutput().endsWith("/* */ \r\nrecord0[0] = \"a\"; \r\n"),
             "the FIFO's reader did not get the file");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{"pipe.js"});
}

void TestExportCli::fullDiskKeepsPreviousFile()
{
    // Regression: on a full disk, an export under 16 KiB emptied the previous
    // file and exited 0 without a word.
    testsupport::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.why().constData());
    const QString js = disk.filePath("out.js");
    testsupport::writeAll(js, "previous export");
    disk.fill();
    Run run = runExporter({"-s", "SELECT 1", "-o", js});
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(QString::fromUtf8(run.err),
             "zarno-export: Cannot write to " + js + ": No space left on device\n");
    QCOMPARE(readAll(js), QByteArray("previous export"));
    QCOMPARE(QDir(disk.filePath(".")).entryList(QDir::Files), (QStringList{"filler", "out.js"}));
}

void TestExportCli::fileNamedLikeKeywords()
{
    // Regression: -d a=b.db failed with "invalid database address" although the file was there.
    QTemporaryDir dir;
    QVERIFY(testsupport::makeSqliteFile(dir.filePath("a=b.db"),
                                        "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    Run run = runExporter({"-d", "a=b.db", "-s", "SELECT x FROM t", "-o", "-"}, dir.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.out.endsWith("/* */ \r\nrecord0[0] = \"1\"; \r\n"), run.out.constData());
}

QTEST_GUILESS_MAIN(TestExportCli)
#include "tst_exportcli.moc"
