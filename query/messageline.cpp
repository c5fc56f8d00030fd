/*
 * Folds a message into one line: the first trimmed non-blank line, then the later ones joined
 * after it with single blanks.
 */
#include "query/messageline.h"

#include "query/statementtext.h"

#include <algorithm>

std::string messageOnOneLine(std::string_view message)
{
    // Longer than this, the detail would push the first line out of sight.
    constexpr std::size_t kLimit = 200;
    std::string first, rest;
    std::size_t start = 0;
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find_first_of("\r\n", start), message.size());
        const std::string_view line = trimmedText(message.substr(start, end - start));
        if (!line.empty()) {
            std::string &into = first.empty() ? first : rest;
            if (!into.empty())
                into += ' ';
            into += line;
        }
        start = end + 1;
    }
    // A 150-character first line with a 60-character rest makes 211, past the limit, so only the
    // first line is returned.
    if (rest.empty() || first.size() + 1 + rest.size() > kLimit)
        return first;
    return first + ' ' + rest;
}
