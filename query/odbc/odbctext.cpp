/*
 * Converts between UTF-8 and UTF-16 one code point at a time, putting U+FFFD in place of malformed
 * input in both directions instead of failing.
 */
#include "query/odbc/odbctext.h"

#include "base/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendCodePoint(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `pos`, moving `pos` past it; a
// byte that starts no well-formed sequence is U+FFFD on its own.
char32_t nextCodePoint(std::string_view text, std::size_t &pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const std::size_t length = utf8::sequenceLength(text, pos);
    if (length == 0) {
        // Advancing by one byte lets the next byte start a sequence of its own.
        ++pos;
        return kReplacement;
    }
    // The lead byte keeps 7 minus `length` bits: C3 A9 gives 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 =
    // U+00E9.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = c << 6 | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += length;
    return c;
}

} // namespace

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    // No code point takes more UTF-16 units than UTF-8 bytes, so this reserve is enough.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextCodePoint(text, pos);
        if (c < 0x10000) {
            out += char16_t(c);
        } else {
            // U+1F600 less 0x10000 is 0xF600, which splits into 0xD800 + 0x3D and 0xDC00 + 0x200.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

void appendUtf8(std::string &out, const char16_t *text, std::size_t units)
{
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out += char(unit);
            continue;
        }
        // A high surrogate joins only with a low one right after it; one at the end or unpaired
        // becomes U+FFFD, and the next unit is then read on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendCodePoint(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                     (char32_t(text[i + 1]) - 0xDC00));
            ++i;
            continue;
        }
        appendCodePoint(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
}
