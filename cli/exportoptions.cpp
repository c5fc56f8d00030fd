// Parsing zarno-export's command line.
#include "cli/exportoptions.h"

#include <charconv>
#include <stdexcept>

const char *const kExportUsage =
    "Usage: zarno-export [--database DB] (--sql TEXT | --sql-file FILE) --output FILE.js\n"
    "\n"
    "Runs an SQL statement and writes its whole result into a JavaScript data file.\n"
    "\n"
    "  -d, --database DB    the database: an SQLite file, a postgresql:// URI or\n"
    "                       libpq keywords (host=... dbname=...), or a mariadb://\n"
    "                       or mysql:// URI for MariaDB and MySQL; default: the demo\n"
    "  -s, --sql TEXT       the statement text (several statements: the last one\n"
    "                       gives the result)\n"
    "  -f, --sql-file FILE  read the statement text from FILE\n"
    "  -o, --output FILE    the .js file to write; - writes to standard output\n"
    "  --read-timeout SECONDS\n"
    "                       give up when the server sends nothing for SECONDS\n"
    "                       while the statement runs or its rows are read\n"
    "                       (default 0: wait as long as it takes)\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version\n";

ExportOptions parseExportOptions(const std::vector<std::string> &arguments)
{
    ExportOptions options;
    bool haveOutput = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (name.starts_with("--")) {
            if (auto equals = name.find('='); equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name.resize(equals);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw std::runtime_error("option " + name + " needs a value");
            return arguments[++i];
        };
        if (name == "-h" || name == "--help")
            options.help = true;
        else if (name == "-V" || name == "--version")
            options.version = true;
        else if (name == "-d" || name == "--database")
            options.database = value();
        else if (name == "-s" || name == "--sql")
            options.sql = value();
        else if (name == "-f" || name == "--sql-file")
            options.sqlFile = value();
        else if (name == "--read-timeout") {
            const std::string text = value();
            int seconds = -1;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
                throw std::runtime_error("--read-timeout needs a whole number of seconds, not '" +
                                         text + "'");
            options.readTimeout = seconds;
        } else if (name == "-o" || name == "--output") {
            options.output = value();
            haveOutput = true;
        } else
            throw std::runtime_error("unknown argument '" + name + "' (see --help)");
    }
    if (options.help || options.version)
        return options;
    if (options.sql.has_value() == options.sqlFile.has_value())
        throw std::runtime_error("give the statement with exactly one of --sql and --sql-file");
    if (!haveOutput || options.output.empty())
        throw std::runtime_error("give the output file with --output (- for standard output)");
    return options;
}
