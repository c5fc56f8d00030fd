// Small readers of engine text shared by the server engines.
#include "query/textscan.h"

#include <algorithm>
#include <cctype>

bool isSqlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmedText(std::string_view text)
{
    while (!text.empty() && isSqlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSqlBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool readDigits(std::string_view &text, std::size_t digits, int &out)
{
    // On failure `text` is left as it was, and `out` may hold the digits read before the bad one.
    if (text.size() < digits)
        return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // Example: "0712x" with 4 digits gives 712 and leaves "x".
        out = out * 10 + (c - '0');
    }
    text.remove_prefix(digits);
    return true;
}

bool skipChar(std::string_view &text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendZeroPadded(std::string &out, unsigned long long value, int width)
{
    // 24 characters hold any unsigned long long, which has at most 20 digits, so to_chars always
    // fits.
    char digits[24];
    char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Pads to `width` but never cuts a longer number: 44 at width 4 gives "0044", and 12345 at
    // width 4 stays "12345".
    for (int pad = width - int(end - digits); pad > 0; --pad)
        out += '0';
    out.append(digits, end);
}

void appendIsoDateTime(std::string &out, const DateTimeParts &when, bool withTime)
{
    // Each part is padded to its field width; no part is checked against a range.
    appendZeroPadded(out, static_cast<unsigned long long>(when.year), 4);
    out += '-';
    appendZeroPadded(out, static_cast<unsigned long long>(when.month), 2);
    out += '-';
    appendZeroPadded(out, static_cast<unsigned long long>(when.day), 2);
    if (!withTime)
        return;
    out += ' ';
    appendZeroPadded(out, static_cast<unsigned long long>(when.hour), 2);
    out += ':';
    appendZeroPadded(out, static_cast<unsigned long long>(when.minute), 2);
    out += ':';
    appendZeroPadded(out, static_cast<unsigned long long>(when.second), 2);
}

std::string statementSummary(std::string_view statement)
{
    constexpr std::size_t kLimit = 60;
    const std::string_view line = trimmedText(statement.substr(0, statement.find('\n')));
    std::string summary(line.substr(0, kLimit));
    if (line.size() > kLimit || line.size() < statement.size())
        summary += "...";
    return summary;
}

// This splitter ends a statement only at ';' outside what skipQuoted skips; it knows neither
// DELIMITER lines nor bodies.
std::vector<std::string_view> splitStatements(std::string_view text, SkipQuotedFn skipQuoted)
{
    std::vector<std::string_view> statements;
    std::size_t start = 0;
    bool meaningful = false; // anything besides blanks and comments so far
    std::size_t i = 0;
    while (i <= text.size()) {
        if (i == text.size() || text[i] == ';') {
            if (meaningful)
                statements.push_back(trimmedText(text.substr(start, i - start)));
            // Moves past the ';' or, at the end, one past the text, which ends the loop.
            start = ++i;
            meaningful = false;
            continue;
        }
        bool comment = false;
        const std::size_t after = skipQuoted(text, i, comment);
        if (after != i) {
            // Any quoted part, or any character that is not a blank, makes the piece a statement.
            meaningful = meaningful || !comment;
            i = after;
        } else {
            meaningful = meaningful || !isSqlBlank(text[i]);
            ++i;
        }
    }
    return statements;
}

std::string leadingWords(std::string_view statement, int count)
{
    std::string words;
    std::size_t i = 0;
    while (i < statement.size() && count > 0) {
        const char c = statement[i];
        const std::string_view two = statement.substr(i, 2);
        if (isSqlBlank(c)) {
            ++i;
        } else if (two == "--" || c == '#') {
            // A line comment runs to the next LF, or to the end of the text when there is none.
            i = std::min(statement.find('\n', i), statement.size());
        } else if (two == "/*") {
            const std::size_t end = statement.find("*/", i + 2);
            i = end == std::string_view::npos ? statement.size() : end + 2;
        } else {
            const std::size_t start = i;
            while (i < statement.size() &&
                   (std::isalpha(static_cast<unsigned char>(statement[i])) || statement[i] == '_'))
                ++i;
            if (i == start)
                break;
            if (!words.empty())
                words += ' ';
            for (char letter : statement.substr(start, i - start))
                words += char(std::toupper(static_cast<unsigned char>(letter)));
            --count;
        }
    }
    return words;
}

std::string messageOnOneLine(std::string_view message)
{
    // Longer than this, the detail would push the first line out of sight.
    constexpr std::size_t kLimit = 200;
    std::string first, rest;
    std::size_t start = 0;
    while (start <= message.size()) {
        // Breaks at every CR or LF, so a CR LF pair leaves an empty piece between them; the empty
        // check below drops it.
        const std::size_t end = std::min(message.find_first_of("\r\n", start), message.size());
        const std::string_view line = trimmedText(message.substr(start, end - start));
        if (!line.empty()) {
            // The first line that is not empty becomes `first`; every later one goes into `rest`,
            // one blank apart.
            std::string &into = first.empty() ? first : rest;
            if (!into.empty())
                into += ' ';
            into += line;
        }
        // After the last line `end` is message.size(), so `start` passes it and the loop stops.
        start = end + 1;
    }
    // The detail is all or nothing: if adding it with its blank would pass 200 characters, only
    // the first line is returned.
    if (rest.empty() || first.size() + 1 + rest.size() > kLimit)
        return first;
    return first + ' ' + rest;
}
