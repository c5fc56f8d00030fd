// Telling a database from a statement file by its name and its first bytes.
#include "app/startargument.h"

#include "query/databasestring.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Every SQLite database file starts with these 16 bytes, NUL included.
constexpr char kSqliteHeader[] = "SQLite format 3";

bool startsWithSqliteHeader(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    // Sized to the 16 header bytes, NUL included, and zero-filled before the read.
    std::array<char, sizeof kSqliteHeader> start{};
    // A file that cannot be opened, or is shorter than 16 bytes, makes the read fail, and so
    // counts as having no SQLite header.
    return file.read(start.data(), start.size()) &&
           std::memcmp(start.data(), kSqliteHeader, start.size()) == 0;
}

bool hasSqlExtension(const std::filesystem::path &path)
{
    std::string extension = path.extension().string();
    // Lowercased so that ".SQL" and ".Sql" match too. The cast to unsigned char keeps tolower
    // defined for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".sql";
}

} // namespace

StartArgument classifyStartArgument(const std::string &argument)
{
    // Server addresses and other kinds that are not SQLite files are returned exactly as given.
    if (argument.empty() || databaseKind(argument) != DatabaseKind::SqliteFile)
        return {StartArgument::Database, argument};
    const std::filesystem::path path(argument);
    std::error_code error;
    std::string value = argument;
    // The error_code overloads do not throw: a path that cannot be checked counts as not a file.
    const bool isFile = std::filesystem::is_regular_file(path, error);
    if (isFile) {
        const auto absolute = std::filesystem::absolute(path, error);
        // If the absolute path cannot be made, the argument is kept as given.
        if (!error)
            value = absolute.lexically_normal().string();
    }
    // The header is checked before the extension, so a database saved as "x.sql" still opens as a
    // database.
    if (isFile && startsWithSqliteHeader(path))
        return {StartArgument::Database, value};
    if (hasSqlExtension(path))
        return {StartArgument::StatementFile, value};
    return {StartArgument::Database, value};
}
