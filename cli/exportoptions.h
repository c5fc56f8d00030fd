// The command line of zarno-export.
#pragma once

#include "export/exportformat.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ExportOptions
{
    std::string database; // empty: the demo database
    std::optional<std::string> sql;
    std::optional<std::string> sqlFile; // "-": standard input
    std::string output;                 // "-": standard output
    // --read-timeout: seconds the server may send nothing; 0 waits as long
    // as it takes.
    int readTimeout = 0;
    // --format; without it the output's extension decides (formatForPath).
    std::optional<ExportFormat> format;
    // The .js file's options: --field-names, --prefix, --iso.
    bool fieldNames = false;
    std::string prefix;
    bool isoValues = false;
    bool quiet = false; // -q: no progress bar
    bool help = false;
    bool version = false;
};

// A command line that does not make a valid call. what() is the one line to
// print after "zarno-export: ".
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments (without the program name) the way getopt_long reads
// them: "--" ends the options, a short option takes its value joined or as
// the next argument (-sVALUE, -s VALUE), a long one with "=" or as the next
// argument, and a long option may be shortened while it stays unambiguous.
// Throws UsageError when they do not make a valid call.
ExportOptions parseExportOptions(const std::vector<std::string> &arguments);

// What to write: the format asked for, else the one the output's name
// implies, with the .js file's options.
ExportStyle exportStyle(const ExportOptions &options);

extern const char *const kExportUsage;
