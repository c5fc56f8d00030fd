// zarno-export: the batch exporter. Runs a statement and writes its result as
// a JavaScript data file, for scripts and build pipelines.
#include "cli/exportoptions.h"
#include "cli/terminallogin.h"
#include "export/celltext.h"
#include "export/exportjob.h"
#include "query/querydataset.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

std::string readStatementFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot open file " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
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
        std::fprintf(stderr, "%szarno-export: %s\n", isatty(STDERR_FILENO) ? "\n" : "",
                     error.what());
        return 1;
    }
}
