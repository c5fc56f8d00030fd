// Parsing zarno-export's command line with getopt_long, so that it reads as
// every other command-line tool's does.
#include "cli/exportoptions.h"

#include <charconv>
#include <getopt.h>
#include <iterator>

// The exit statuses listed at its end match the ExitStatus values in cli/main.cpp, so a change to
// one needs the same change to the other.
const char *const kExportUsage =
    "Usage: zarno-export [OPTION]... (-s TEXT | -f FILE) -o FILE\n"
    "\n"
    "Runs an SQL statement against an SQLite file, a PostgreSQL server or a MariaDB\n"
    "or MySQL server and writes its whole result into a JavaScript data file (or\n"
    "JSON, an ES module or CSV).\n"
    "\n"
    "  -d, --database DB    the database: an SQLite file, a postgresql:// URI or\n"
    "                       libpq keywords (host=... dbname=...), a mariadb:// or\n"
    "                       mysql:// URI for MariaDB and MySQL, or odbc: and an ODBC\n"
    "                       connection string (odbc:DSN=sales); default: the demo\n"
    "  -s, --sql TEXT       the statement text (several statements: the last one\n"
    "                       gives the result)\n"
    "  -f, --sql-file FILE  read the statement text from FILE; - reads standard input\n"
    "  -o, --output FILE    the file to write; - writes to standard output\n"
    "      --format FORMAT  js, json, mjs or csv; default: the output's extension\n"
    "                       (.json, .mjs, .csv), otherwise js\n"
    "      --field-names    .js: add an array of the field names\n"
    "      --prefix NAME    .js: put NAME before every variable name\n"
    "      --iso            .js: ISO 8601 dates and times, '.' in numbers\n"
    "      --read-timeout SECONDS\n"
    "                       give up when the server sends nothing for SECONDS\n"
    "                       while the statement runs or its rows are read\n"
    "                       (default 0: wait as long as it takes)\n"
    "  -q, --quiet          draw no progress bar\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version\n"
    "\n"
    "Exit status: 0 written; 1 the command line is wrong or the statement file\n"
    "cannot be read; 2 the database cannot be opened, reached or logged in to;\n"
    "3 the statement failed; 4 the output cannot be written.\n";

namespace {

// The values getopt_long returns for the options without a short name.
enum LongOnly : int
{
    // Starting at 256 keeps these values above every character a short option, '?' or ':' can be,
    // so the switch below never mistakes one for another.
    kReadTimeout = 256,
    kFormat,
    kFieldNames,
    kPrefix,
    kIso,
};

// getopt_long returns each entry's val, since flag is null; long options that have a short name
// share its letter, so one case handles both spellings. The all-null last entry ends getopt_long's
// scan and the loops in longOptionFor and isAmbiguous.
constexpr option kLongOptions[] = {
    {"database", required_argument, nullptr, 'd'},
    {"sql", required_argument, nullptr, 's'},
    {"sql-file", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, kFormat},
    {"field-names", no_argument, nullptr, kFieldNames},
    {"prefix", required_argument, nullptr, kPrefix},
    {"iso", no_argument, nullptr, kIso},
    {"read-timeout", required_argument, nullptr, kReadTimeout},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// ":" first: a missing value is told apart from an unknown option.
constexpr const char *kShortOptions = ":d:s:f:o:qhV";

// Maps a value getopt_long returned back to its long name, so error messages can say "--sql"
// rather than a number or a letter; null when no entry has that value.
const option *longOptionFor(int value)
{
    for (const option *o = kLongOptions; o->name; ++o)
        if (o->val == value)
            return o;
    return nullptr;
}

// True when `written` ("--sq") starts more than one long option's name.
bool isAmbiguous(const std::string &written)
{
    // Drops the leading "--". For "--sq", both "sql" and "sql-file" start with "sq", so this
    // counts 2 and returns true; "--sql" matches a name exactly and returns false, even though it
    // also starts "sql-file".
    const std::string name = written.substr(2);
    int matches = 0;
    for (const option *o = kLongOptions; o->name; ++o) {
        if (std::string_view(o->name) == name)
            return false;
        if (std::string_view(o->name).starts_with(name))
            ++matches;
    }
    return matches > 1;
}

// from_chars accepts "-3", which the sign check then rejects. It refuses "+3" and " 3", the end
// check refuses "5s", and a value too large for int gives an error code, so each of these throws.
int readTimeoutSeconds(const std::string &text)
{
    int seconds = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        throw UsageError("--read-timeout needs a whole number of seconds, not '" + text + "'");
    return seconds;
}

} // namespace

ExportOptions parseExportOptions(const std::vector<std::string> &arguments)
{
    // getopt_long wants a writable argv, and may reorder it.
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    copies.push_back("zarno-export");
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    // These pointers point into the strings in copies, so copies must stay unchanged until parsing
    // ends.
    std::vector<char *> argv;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    // Ends argv with a null pointer, as a real argv is ended.
    argv.push_back(nullptr);
    const int argc = int(copies.size());

    ExportOptions options;
    bool haveOutput = false;
    // Stops getopt_long from printing its own messages; every problem is thrown as a UsageError
    // instead.
    opterr = 0;
    // Also clears state left over from an earlier call, such as a half-read group like "-qh".
    optind = 0; // 0, not 1: glibc starts afresh, whatever an earlier call left
    for (;;) {
        const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (c == -1)
            break;
        // After a long option, or a short one that ends its argument, the
        // argument getopt_long just read.
        const std::string last = optind > 0 && optind <= argc ? argv[std::size_t(optind - 1)] : "";
        const std::string value = optarg ? optarg : "";
        switch (c) {
        case 'd':
            options.database = value;
            break;
        case 's':
            options.sql = value;
            break;
        case 'f':
            options.sqlFile = value;
            break;
        case 'o':
            options.output = value;
            haveOutput = true;
            break;
        case kFormat:
            // An empty optional means the name is not a known format; it is turned into a usage
            // error just below.
            options.format = formatNamed(value);
            if (!options.format)
                throw UsageError("--format must be js, json, mjs or csv, not '" + value + "'");
            break;
        case kFieldNames:
            options.fieldNames = true;
            break;
        case kPrefix:
            if (std::string problem = prefixProblem(value); !problem.empty())
                throw UsageError(problem);
            options.prefix = value;
            break;
        case kIso:
            options.isoValues = true;
            break;
        case kReadTimeout:
            options.readTimeout = readTimeoutSeconds(value);
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'h':
            options.help = true;
            break;
        case 'V':
            options.version = true;
            break;
        // Reported only because kShortOptions starts with ':'. If the user typed "--sql", last
        // starts with "--" and the message names the long form; for "-s" it names the short one.
        case ':': { // a value missing at the end: "-s" or "--sql"
            const option *known = longOptionFor(optopt);
            const std::string written = last.starts_with("--") && known
                                            ? "--" + std::string(known->name)
                                            : std::string("-") + char(optopt);
            throw UsageError("option " + written + " needs a value (see --help)");
        }
        default:               // '?'
            // Here last holds what was typed, e.g. "--frmat=csv", and the cut at '=' leaves
            // "--frmat" for the message.
            if (optopt == 0) { // a long option: unknown, or the start of several
                const std::string written = last.substr(0, last.find('='));
                if (isAmbiguous(written))
                    throw UsageError("option '" + written + "' is ambiguous (see --help)");
                throw UsageError("unknown option '" + written + "' (see --help)");
            }
            // Here optopt is the option's val ('q' for --quiet), so the long name can be found and
            // shown.
            if (const option *known = longOptionFor(optopt)) // "--quiet=1"
                throw UsageError("option --" + std::string(known->name) + " takes no value");
            throw UsageError("unknown option '-" + std::string(1, char(optopt)) + "' (see --help)");
        }
    }
    // getopt_long moves non-options to the end, so anything left from optind on is an argument no
    // option took; only the first one is named, e.g. "extra" in "-o out.js extra".
    if (optind < argc)
        throw UsageError("unexpected argument '" + std::string(argv[std::size_t(optind)]) +
                         "' (see --help)");
    // --help and --version need neither a statement nor an output.
    if (options.help || options.version)
        return options;
    // True for both options or for neither; exactly one of them is accepted.
    if (options.sql.has_value() == options.sqlFile.has_value())
        throw UsageError("give the statement with exactly one of --sql and --sql-file");
    // "--output=" sets output to an empty string, so the option alone is not enough; an empty name
    // is refused with the same message.
    if (!haveOutput || options.output.empty())
        throw UsageError("give the output file with --output (- for standard output)");
    return options;
}

ExportStyle exportStyle(const ExportOptions &options)
{
    // An explicit --format wins; otherwise the output's extension decides, so "-o data.csv" writes
    // CSV. value_or calls formatForPath even when --format was given.
    return ExportStyle{
        .format = options.format.value_or(formatForPath(options.output)),
        .fieldNames = options.fieldNames,
        .prefix = options.prefix,
        .isoValues = options.isoValues,
    };
}
