// The command line of zarno-export.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ExportOptions
{
    std::string database; // empty: the demo database
    std::optional<std::string> sql;
    std::optional<std::string> sqlFile;
    std::string output;
    // --read-timeout: seconds the server may send nothing; 0 waits as long
    // as it takes.
    int readTimeout = 0;
    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program name). Throws std::runtime_error
// with a message for the user when they do not make a valid call.
ExportOptions parseExportOptions(const std::vector<std::string> &arguments);

extern const char *const kExportUsage;
