// Choosing an export's format and checking its options.
#include "export/exportformat.h"

#include <cctype>

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    // Only the tail is compared. The suffix must be lower case, since only the text is lowered:
    // "Data.JSON" matches ".json".
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != suffix[i])
            return false;
    }
    return true;
}

bool isIdentifierStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

} // namespace

ExportFormat formatForPath(std::string_view path)
{
    if (endsWithNoCase(path, ".json"))
        return ExportFormat::Json;
    if (endsWithNoCase(path, ".mjs"))
        return ExportFormat::Module;
    if (endsWithNoCase(path, ".csv"))
        return ExportFormat::Csv;
    // A path with no extension, or any other one, is the JavaScript file.
    return ExportFormat::JavaScript;
}

// Names match exactly and case-sensitively: "JSON" gives no format.
std::optional<ExportFormat> formatNamed(std::string_view name)
{
    if (name == "js")
        return ExportFormat::JavaScript;
    if (name == "json")
        return ExportFormat::Json;
    if (name == "mjs")
        return ExportFormat::Module;
    if (name == "csv")
        return ExportFormat::Csv;
    return std::nullopt;
}

std::string prefixProblem(std::string_view prefix)
{
    // An empty prefix is accepted and means no prefix.
    if (prefix.empty())
        return {};
    if (!isIdentifierStart(prefix.front()))
        return "The prefix \"" + std::string(prefix) +
               "\" must start with a letter, '_' or '$' to begin a JavaScript variable name";
    // The first character is checked again here; it already passed the stricter test above.
    for (char c : prefix) {
        if (!isIdentifierStart(c) && !std::isdigit(static_cast<unsigned char>(c)))
            return "The prefix \"" + std::string(prefix) +
                   "\" may hold only letters, digits, '_' and '$'";
    }
    return {};
}
