// Runs of plain characters are copied in one piece; only the characters that
// would end or break the literal, or change what an engine reads back, are
// written as escapes.
#include "export/jsescape.h"

#include "export/sink.h"
#include "export/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

const char kHex[] = "0123456789ABCDEF";

void appendHexEscape(OutputBuffer &out, unsigned char byte)
{
    out.put('\\');
    out.put('x');
    out.put(kHex[byte >> 4]);
    out.put(kHex[byte & 15]);
}

bool isPlain(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// Eight bytes at a time: true when none of them needs attention (control
// characters, DEL, quote, backslash, non-ASCII). Most cells are plain ASCII,
// and this skips them a word at a time.
bool plainWord(const char *p)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    auto hasZeroByte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    return !(below20 | (w & highs) | hasZeroByte(w ^ (ones * '"')) |
             hasZeroByte(w ^ (ones * '\\')) | hasZeroByte(w ^ (ones * 0x7F)));
}

// The index of the first byte from `i` on that is not plain (or the end).
// Most cells are short and plain: their last few bytes are checked as one
// word too (the text's last eight bytes, or the rest padded with blanks), so
// the byte loop runs only where something needs an escape.
std::size_t skipPlain(std::string_view text, std::size_t i)
{
    const std::size_t size = text.size();
    while (i + 8 <= size && plainWord(text.data() + i))
        i += 8;
    if (i < size && i + 8 > size) {
        if (size >= 8) {
            if (plainWord(text.data() + size - 8))
                return size;
        } else {
            char padded[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            std::memcpy(padded, text.data() + i, size - i);
            if (plainWord(padded))
                return size;
        }
    }
    while (i < size && isPlain(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// Writes the escape for an ASCII byte that is not plain.
void appendAsciiEscape(OutputBuffer &out, unsigned char c)
{
    switch (c) {
    case '"':
        out.append("\\\"");
        break;
    case '\\':
        out.append("\\\\");
        break;
    case '\n':
        out.append("\\n");
        break;
    case '\r':
        out.append("\\r");
        break;
    case '\t':
        out.append("\\t");
        break;
    default:
        appendHexEscape(out, c);
    }
}

} // namespace

void appendJsTextEscaped(OutputBuffer &out, std::string_view text)
{
    std::size_t runStart = 0;
    std::size_t i = 0;
    auto flushRun = [&] { out.append(text.substr(runStart, i - runStart)); };
    while ((i = skipPlain(text, i)) < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = utf8::sequenceLength(text, i);
            // U+2028 and U+2029 end a line inside older engines' string literals.
            bool lineSeparator = length == 3 && c == 0xE2 &&
                                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                                 (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
            if (length != 0 && !lineSeparator) {
                i += length;
                continue;
            }
            flushRun();
            if (lineSeparator) {
                out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
                i += 3;
            } else {
                appendHexEscape(out, c);
                ++i;
            }
            runStart = i;
            continue;
        }
        flushRun();
        appendAsciiEscape(out, c);
        runStart = ++i;
    }
    flushRun();
}

void appendJsBytesEscaped(OutputBuffer &out, std::string_view bytes)
{
    std::size_t runStart = 0;
    for (std::size_t i = 0; (i = skipPlain(bytes, i)) < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        out.append(bytes.substr(runStart, i - runStart));
        if (c >= 0x80)
            appendHexEscape(out, c);
        else
            appendAsciiEscape(out, c);
        runStart = i + 1;
    }
    out.append(bytes.substr(runStart));
}
