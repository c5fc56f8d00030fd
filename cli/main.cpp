// zarno-export: the batch exporter. Runs a statement and writes its result as
// a JavaScript data file, for scripts and build pipelines.
#include "base/temporaryfiles.h"
#include "cli/exportoptions.h"
#include "cli/terminallogin.h"
#include "export/celltext.h"
#include "export/exportjob.h"
#include "export/outputtarget.h"
#include "query/messageline.h"
#include "query/querydataset.h"
#include "query/statementfile.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // for the user's locale settings
    std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        ExportOptions options = parseExportOptions(arguments);
        if (options.help) {
            std::cout << kExportUsage;
            return 0;
        }
        if (options.version) {
            std::cout << "zarno-export " ZARNO_VERSION "\n";
            return 0;
        }
        catchInterruptions();
        // Before the statement runs: a FIFO's open waits for its reader, and
        // a name that cannot be written is refused before any row is read.
        OutputTarget output(options.output);
        QueryDataset dataset;
        TerminalLogin login;
        dataset.setLoginPrompt(&login);
        dataset.setReading(ResultReading::OnePass);
        dataset.setConnectionSettings({.readTimeout = options.readTimeout});
        dataset.setDatabase(options.database);
        dataset.setStatement(options.sql ? *options.sql : readStatementFile(*options.sqlFile).text);
        dataset.open();

        ExportJob job(dataset, output);
        ProgressBar bar;
        if (isatty(STDERR_FILENO))
            job.onProgress = [&bar](int percent) { bar.show(percent); };
        job.run(CellFormat::system(), ExportStyle{.format = formatForPath(options.output)});
        bar.finish();
        return 0;
    } catch (const std::exception &error) {
        // One line, whatever the engine's message holds (its detail, a
        // schema's text with its line breaks), so that a log stays readable.
        std::fprintf(stderr, "%szarno-export: %s\n", g_barShown ? "\n" : "",
                     messageOnOneLine(error.what()).c_str());
        return 1;
    }
}
