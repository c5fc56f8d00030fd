// zarno-export: the batch exporter. Runs a statement and writes its result as
// a JavaScript data file, for scripts and build pipelines.
#include "cli/exportoptions.h"
#include "cli/terminallogin.h"
#include "export/celltext.h"
#include "export/exportjob.h"
#include "query/querydataset.h"
#include "query/textscan.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The file's bytes; a directory or an unreadable file is an error that says
// so, never an empty statement.
std::string readStatementFile(const std::string &path)
{
    const auto failed = [&path](int error) {
        return std::runtime_error("Cannot read file " + path + ": " + std::strerror(error));
    };
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0)
        throw failed(errno);
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        throw failed(EISDIR);
    std::string text;
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw failed(errno);
        if (got == 0)
            return text;
        text.append(block, static_cast<std::size_t>(got));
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
        int filled = std::clamp(percent, 0, 100) * 40 / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled,
                     "########################################", 40 - filled, "", percent);
        std::fflush(stderr);
    }
    void finish()
    {
        if (m_shown >= 0)
            std::fprintf(stderr, "\n");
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
        QueryDataset dataset;
        TerminalLogin login;
        dataset.setLoginPrompt(&login);
        dataset.setReading(ResultReading::OnePass);
        dataset.setDatabase(options.database);
        dataset.setStatement(options.sql ? *options.sql : readStatementFile(*options.sqlFile));
        dataset.open();

        ExportJob job(dataset, options.output);
        ProgressBar bar;
        if (isatty(STDERR_FILENO))
            job.onProgress = [&bar](int percent) { bar.show(percent); };
        job.run(CellFormat::system());
        bar.finish();
        return 0;
    } catch (const std::exception &error) {
        // One line, whatever the engine's message holds (its detail, a
        // schema's text with its line breaks), so that a log stays readable.
        std::fprintf(stderr, "%szarno-export: %s\n", isatty(STDERR_FILENO) ? "\n" : "",
                     messageOnOneLine(error.what()).c_str());
        return 1;
    }
}
