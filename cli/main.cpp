// zarno-export: the batch exporter. Runs a statement and writes its result as
// a data file, for scripts and build pipelines. No application object: the
// locale comes from the environment (CellFormat::system()), and nothing here
// needs an event loop.
#include "base/temporaryfiles.h"
#include "cli/exportoptions.h"
#include "cli/terminallogin.h"
#include "export/celltext.h"
#include "export/exportjob.h"
#include "export/outputerror.h"
#include "export/outputtarget.h"
#include "query/messageline.h"
#include "query/result.h"
#include "query/session.h"
#include "query/queryerror.h"
#include "query/statementfile.h"
#include "query/statementtext.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Set while a progress bar holds the terminal's last line, so that a message
// starts on a line of its own.
volatile std::sig_atomic_t g_barShown = 0;

// Ctrl+C, a closed terminal, kill or Ctrl+\: say so in one line, leave no
// temporary file behind, then end as the signal would have ended us (the
// shell sees the signal in the exit status).
extern "C" void onInterrupted(int signal)
{
    removeTemporaryFiles();
    static constexpr char kBarEnd[] = "\n";
    static constexpr char kMessage[] = "zarno-export: the export was interrupted\n";
    if (g_barShown)
        (void)!::write(STDERR_FILENO, kBarEnd, sizeof kBarEnd - 1);
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catchInterruptions()
{
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction action = {};
    action.sa_handler = onInterrupted;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal); // one message, however many arrive
    for (int signal : kSignals) {
        struct sigaction previous;
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

// True when whoever started the program set SIGPIPE aside; read before any
// client library is loaded, since one may set it aside for itself (MariaDB
// Connector/C ignores it when it starts).
bool callerIgnoresBrokenPipe()
{
    struct sigaction current;
    return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A reader that went away (`-o - | head`) ends the export as it ends any
// filter: by SIGPIPE, saying nothing, whatever the engine did with the
// signal. Returns only when the signal could not end the program.
void endByBrokenPipe()
{
    removeTemporaryFiles();
    if (g_barShown)
        (void)!::write(STDERR_FILENO, "\n", 1);
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    std::raise(SIGPIPE);
}

// A bar on standard error, redrawn only when the percentage changes.
class ProgressBar
{
public:
    void show(int percent)
    {
        if (percent == m_shown)
            return;
        m_shown = percent;
        g_barShown = 1;
        int filled = std::clamp(percent, 0, 100) * 40 / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled,
                     "########################################", 40 - filled, "", percent);
        std::fflush(stderr);
    }
    void finish()
    {
        if (m_shown >= 0)
            std::fprintf(stderr, "\n");
        g_barShown = 0;
    }

private:
    int m_shown = -1;
};

// True when the progress bar on standard error would land in the data:
// the output is the very terminal standard error is ("-o -" in a terminal,
// -o /dev/tty).
bool outputIsTerminalOfStandardError(const std::string &output)
{
    struct stat error, out;
    if (::fstat(STDERR_FILENO, &error) != 0 || !S_ISCHR(error.st_mode))
        return false;
    int descriptor = -1;
    try {
        descriptor = output == "-" ? STDOUT_FILENO : ownDescriptorNamed(output);
    } catch (const std::exception &) {
        return false;
    }
    const int found = descriptor >= 0 ? ::fstat(descriptor, &out) : ::stat(output.c_str(), &out);
    if (found != 0 || !S_ISCHR(out.st_mode))
        return false;
    const dev_t controllingTerminal = makedev(5, 0); // /dev/tty
    return out.st_rdev == error.st_rdev || out.st_rdev == controllingTerminal;
}

// The exit status that tells a script what went wrong (see kExportUsage).
enum ExitStatus
{
    kWritten = 0,
    kUsage = 1,
    kCannotConnect = 2,
    kStatementFailed = 3,
    kCannotWrite = 4,
};

ExitStatus statusOf(const std::exception &error)
{
    if (dynamic_cast<const UsageError *>(&error) ||
        dynamic_cast<const StatementFileError *>(&error))
        return kUsage;
    if (dynamic_cast<const OutputError *>(&error))
        return kCannotWrite;
    if (const auto *query = dynamic_cast<const QueryError *>(&error);
        query && query->failure() == QueryFailure::Connection)
        return kCannotConnect;
    return kStatementFailed;
}

// The statement text; one of blanks only is a mistake of the command line,
// told before any database is opened.
std::string readStatement(const ExportOptions &options)
{
    std::string text;
    std::string where;
    if (options.sql) {
        text = *options.sql;
        where = "the statement given with --sql";
    } else if (*options.sqlFile == "-") {
        text = readStatementInput(STDIN_FILENO).text;
        where = "the statement on standard input";
    } else {
        text = readStatementFile(*options.sqlFile).text;
        where = "the statement file " + *options.sqlFile;
    }
    if (trimmedText(text).empty())
        throw UsageError(where + " is empty");
    return text;
}

// Writes the help or the version; a standard output that cannot take it is
// said on standard error, since nothing else would show why the status is not
// 0.
int printToStandardOutput(const char *text, const char *what)
{
    errno = 0;
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0)
        return kWritten;
    std::fprintf(stderr, "zarno-export: cannot write the %s: %s\n", what,
                 std::strerror(errno ? errno : EIO));
    return kCannotWrite;
}

} // namespace

int main(int argc, char *argv[])
{
    // The C library's messages (the system's reasons, libpq's own words) in
    // the user's language. Dates and numbers follow the locale categories
    // through CellFormat::system().
    std::setlocale(LC_ALL, "");
    const bool brokenPipeIgnored = callerIgnoresBrokenPipe();
    if (argc < 2) {
        std::fputs(kExportUsage, stderr);
        return kUsage;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        ExportOptions options = parseExportOptions(arguments);
        if (options.help)
            return printToStandardOutput(kExportUsage, "help");
        if (options.version)
            return printToStandardOutput("zarno-export " ZARNO_VERSION "\n", "version");
        catchInterruptions();
        const std::string statement = readStatement(options);
        // Before the statement runs: a FIFO's open waits for its reader, and
        // a name that cannot be written is refused before any row is read.
        OutputTarget output(options.output);
        Session session;
        TerminalLogin login;
        session.setLoginPrompt(&login);
        session.setConnectionSettings({.readTimeout = options.readTimeout});
        session.setDatabase(options.database);
        // Committed by the job once the file is whole; undone on any failure.
        const std::unique_ptr<Result> result = session.run(statement, ResultReading::OnePass);

        ExportJob job(*result, output);
        ProgressBar bar;
        if (!options.quiet && isatty(STDERR_FILENO) &&
            !outputIsTerminalOfStandardError(options.output))
            job.onProgress = [&bar](int percent) { bar.show(percent); };
        job.run(CellFormat::system(), exportStyle(options));
        bar.finish();
        return kWritten;
    } catch (const std::exception &error) {
        if (const auto *output = dynamic_cast<const OutputError *>(&error);
            output && output->systemError() == EPIPE && !brokenPipeIgnored)
            endByBrokenPipe();
        // One line, whatever the engine's message holds (its detail, a
        // schema's text with its line breaks), so that a log stays readable;
        // a line of its own only when a progress bar holds the last one.
        std::fprintf(stderr, "%szarno-export: %s\n", g_barShown ? "\n" : "",
                     messageOnOneLine(error.what()).c_str());
        return statusOf(error);
    }
}
