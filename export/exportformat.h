// What an export writes: which file format, and the options of the
// JavaScript data file. The plain .js file with none of its options set is
// the program's default and stays the same byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ExportFormat : std::uint8_t
{
    JavaScript, // .js: one array per field, one string assignment per cell
    Json,       // .json: an array of objects with typed values
    Module,     // .mjs: the JSON data as an ES module's default export
    Csv,        // .csv: RFC 4180 with a header line
};

struct ExportStyle
{
    ExportFormat format = ExportFormat::JavaScript;
    // The .js file's options; the other formats always carry field names,
    // typed values and ISO dates.
    bool fieldNames = false; // an array of the field names after `var recs`
    std::string prefix;      // put before every variable name
    bool isoValues = false;  // ISO 8601 dates and times, '.' in numbers
};

// The format a file name asks for by its extension (case-insensitive):
// .json, .mjs and .csv; anything else is the JavaScript data file.
ExportFormat formatForPath(std::string_view path);

// The format called `name` ("js", "json", "mjs" or "csv"), if any.
std::optional<ExportFormat> formatNamed(std::string_view name);

// Empty when `prefix` can start a JavaScript variable name (ASCII letters,
// digits after the first character, '_' and '$'); otherwise a message for
// the user that says why not.
std::string prefixProblem(std::string_view prefix);
