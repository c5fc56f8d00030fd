// Finding the bytes a quoted string can hold as they are, eight at a time.
//
// Most cells are short plain ASCII. Testing a word of eight bytes at once
// lets the writers copy such runs in one piece and look byte by byte only
// where something needs an escape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plainbytes {

// What a string literal cannot hold as it is: control characters, the
// quote, the backslash and anything not ASCII; with `EscapeDelete` also DEL
// (0x7F), which the JavaScript file writes as an escape and JSON need not.
template <bool EscapeDelete>
inline bool isPlain(unsigned char c)
{
    return c >= 0x20 && c < (EscapeDelete ? 0x7F : 0x80) && c != '"' && c != '\\';
}

// True when none of the eight bytes at `p` needs attention.
template <bool EscapeDelete>
inline bool plainWord(const char *p)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    auto hasZeroByte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    std::uint64_t special = below20 | (w & highs) | hasZeroByte(w ^ (ones * '"')) |
                            hasZeroByte(w ^ (ones * '\\'));
    if constexpr (EscapeDelete)
        special |= hasZeroByte(w ^ (ones * 0x7F));
    return !special;
}

// The index of the first byte from `i` on that is not plain (or the end).
// A short text's last bytes are checked as one word too (its last eight, or
// the rest padded with blanks), so the byte loop runs only where something
// needs an escape.
template <bool EscapeDelete>
inline std::size_t skipPlain(std::string_view text, std::size_t i)
{
    const std::size_t size = text.size();
    while (i + 8 <= size && plainWord<EscapeDelete>(text.data() + i))
        i += 8;
    if (i < size && i + 8 > size) {
        if (size >= 8) {
            if (plainWord<EscapeDelete>(text.data() + size - 8))
                return size;
        } else {
            char padded[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            std::memcpy(padded, text.data() + i, size - i);
            if (plainWord<EscapeDelete>(padded))
                return size;
        }
    }
    while (i < size && isPlain<EscapeDelete>(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

} // namespace plainbytes
