// Runs of plain characters are copied in one piece; only the characters that
// would end or break the literal, or change what an engine reads back, are
// written as escapes.
#include "export/jsescape.h"

#include "export/plainbytes.h"
#include "export/sink.h"
#include "base/utf8.h"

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

// The file's literals write DEL as an escape too.
std::size_t skipPlain(std::string_view text, std::size_t i)
{
    return plainbytes::skipPlain<true>(text, i);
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
