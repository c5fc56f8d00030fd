// COPY text rows: tab-separated, backslash-escaped.
#include "query/postgres/pgcopytext.h"

#include "query/valuetext.h"

#include <cstring>

namespace {

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// Undoes the backslash escapes of [begin, end) in place; returns the new end.
// An escape the format does not name stands for the character itself.
char *unescape(char *begin, char *end)
{
    // Writing starts at the first backslash; a field with no backslash is already plain and stays
    // as it is. Each escape turns at least two input bytes into one, so out never passes in.
    char *out = static_cast<char *>(std::memchr(begin, '\\', std::size_t(end - begin)));
    if (!out)
        return end;
    const char *in = out;
    while (in < end) {
        // A backslash as the last byte has nothing to escape and is kept.
        if (*in != '\\' || in + 1 == end) {
            *out++ = *in++;
            continue;
        }
        const char c = in[1];
        in += 2;
        switch (c) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'v': *out++ = '\v'; break;
        case 'x': {
            int value = 0, digits = 0;
            // This takes up to two hex digits: \x41 gives 65, and \x with no digit gives x.
            for (int d; digits < 2 && in < end && (d = hexDigitValue(*in)) >= 0; ++digits, ++in)
                value = value * 16 + d;
            *out++ = digits ? char(value) : 'x';
            break;
        }
        default:
            if (octalValue(c) >= 0) {
                int value = octalValue(c);
                // This takes up to three octal digits in all: \101 gives 1*64+0*8+1 = 65.
                for (int digits = 1, d; digits < 3 && in < end && (d = octalValue(*in)) >= 0;
                     ++digits, ++in)
                    value = value * 8 + d;
                *out++ = char(value);
            } else {
                *out++ = c;
            }
        }
    }
    return out;
}

} // namespace

bool splitPgCopyRow(char *row, std::size_t length, int fields,
                    std::vector<std::string_view> &values)
{
    values.clear();
    char *end = row + length;
    if (fields == 0) // a row of no columns is an empty line
        return length == 0 || (length == 1 && row[0] == '\n');
    // A trailing newline ends the row rather than belonging to the last field.
    if (length > 0 && end[-1] == '\n')
        --end;
    char *start = row;
    for (;;) {
        char *tab = static_cast<char *>(std::memchr(start, '\t', std::size_t(end - start)));
        char *stop = tab ? tab : end;
        // Only the two bytes \N alone are NULL. An escaped backslash before N is three bytes and
        // stays text.
        if (stop - start == 2 && start[0] == '\\' && start[1] == 'N')
            values.emplace_back();
        else
            values.emplace_back(start, std::size_t(unescape(start, stop) - start));
        if (!tab)
            break;
        start = tab + 1;
    }
    // For example, a\tb with fields 3 splits into two values and fails.
    return int(values.size()) == fields;
}
