/*
 * Small helpers for fixed-layout value text. The readers take a string_view by reference and
 * advance it only when they succeed, so a parser can chain readDigits and skipChar and stop at the
 * first false with the view still at the failing field. The writers append zero-padded fields to a
 * string.
 */
#include "query/valuetext.h"

bool readDigits(std::string_view &text, std::size_t digits, int &out)
{
    if (text.size() < digits)
        return false;
    // On failure `out` keeps the digits read so far: "12x" with digits 3 leaves out at 12 and the
    // view unmoved.
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // For "2024" with digits 4, out goes 2, 20, 202, 2024.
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

bool isPlainDecimal(std::string_view text)
{
    // A lone "-" or "." gives false because no digit set `digits`, and "1.2.3" fails at the second
    // point.
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

void appendZeroPadded(std::string &out, unsigned long long value, int width)
{
    char digits[24];
    // 24 bytes hold the 20 digits of the largest unsigned long long, so to_chars has room for any
    // value.
    char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // Padding only lengthens, never cuts: 7 at width 2 gives "07", 12345 at width 4 stays "12345".
    for (int pad = width - int(end - digits); pad > 0; --pad)
        out += '0';
    out.append(digits, end);
}

void appendIsoDateTime(std::string &out, const DateTimeParts &when, bool withTime)
{
    appendZeroPadded(out, static_cast<unsigned long long>(when.year), 4);
    out += '-';
    appendZeroPadded(out, static_cast<unsigned long long>(when.month), 2);
    out += '-';
    appendZeroPadded(out, static_cast<unsigned long long>(when.day), 2);
    // Without the time part the text ends at the day, as in "2024-03-07".
    if (!withTime)
        return;
    out += ' ';
    appendZeroPadded(out, static_cast<unsigned long long>(when.hour), 2);
    out += ':';
    appendZeroPadded(out, static_cast<unsigned long long>(when.minute), 2);
    out += ':';
    appendZeroPadded(out, static_cast<unsigned long long>(when.second), 2);
}
