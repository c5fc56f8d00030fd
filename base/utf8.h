// Telling well-formed UTF-8 from the rest: for the writers that escape text,
// and for text handed to ODBC drivers as UTF-16.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// Length of the well-formed UTF-8 sequence of a non-ASCII character starting
// at text[i], or 0 when the bytes there are not one (overlong forms,
// surrogates and values past U+10FFFF included).
inline std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    auto continuation = [&](std::size_t k) { return k < text.size() && (at(k) & 0xC0) == 0x80; };
    const unsigned char lead = at(i);
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(i + 1) || !continuation(i + 2))
            return 0;
        const unsigned char second = at(i + 1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
            return 0;
        const unsigned char second = at(i + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// For bytes at text[i] that are not a well-formed sequence: how many of them
// make one ill-formed one, the "maximal subpart" of Unicode's chapter 3 (a
// lead byte and the continuation bytes that could still have completed it).
// Each such subpart becomes one U+FFFD, as TextDecoder, Node.js and Python
// decode it, so every reader of a written file sees the same characters.
inline std::size_t illFormedLength(std::string_view text, std::size_t i)
{
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 1; // a continuation byte, C0, C1 or F5..FF: never a start
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < text.size()) {
        const unsigned char next = at(i + taken);
        if (next < low || next > high)
            break;
        low = 0x80;
        high = 0xBF;
        ++taken;
    }
    return taken;
}

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace utf8
