// Cell text and its JavaScript escaping. Oracle: a small decoder of
// ECMAScript string literals reads back exactly the cell's code units (text
// as UTF-16, each byte that is not valid UTF-8 or binary as one unit), and a
// number's text reads back as the number to 15 significant digits.
#include "export/celltext.h"
#include "export/jsescape.h"
#include "export/sink.h"

#include <QLocale>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Units = std::vector<std::uint32_t>; // UTF-16 code units

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    std::abort(); // not a hex digit where one must be
}

void pushCodePoint(Units &units, std::uint32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        units.push_back(0xD800 + (cp >> 10));
        units.push_back(0xDC00 + (cp & 0x3FF));
    } else {
        units.push_back(cp);
    }
}

// The length of the valid UTF-8 sequence at text[i] and its code point; 0
// when the bytes there are not one.
std::size_t utf8At(std::string_view text, std::size_t i, std::uint32_t &cp)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// The code units a JavaScript engine reads from the inside of a
// double-quoted string literal; aborts on anything that would end or break it.
Units decodeLiteral(std::string_view literal)
{
    Units units;
    for (std::size_t i = 0; i < literal.size();) {
        const char c = literal[i];
        if (c == '"' || c == '\n' || c == '\r')
            std::abort(); // would end the literal or the line
        if (c != '\\') {
            std::uint32_t cp = 0;
            const std::size_t length = utf8At(literal, i, cp);
            if (length == 0)
                std::abort(); // the file must be valid UTF-8
            if (cp == 0x2028 || cp == 0x2029)
                std::abort(); // older engines end the line here
            pushCodePoint(units, cp);
            i += length;
            continue;
        }
        if (i + 1 >= literal.size())
            std::abort();
        const char e = literal[i + 1];
        i += 2;
        switch (e) {
        case 'n':
            units.push_back('\n');
            break;
        case 'r':
            units.push_back('\r');
            break;
        case 't':
            units.push_back('\t');
            break;
        case 'b':
            units.push_back('\b');
            break;
        case 'f':
            units.push_back('\f');
            break;
        case 'v':
            units.push_back('\v');
            break;
        case '0':
            if (i < literal.size() && literal[i] >= '0' && literal[i] <= '9')
                std::abort(); // a legacy octal escape
            units.push_back(0);
            break;
        case 'x':
            if (i + 2 > literal.size())
                std::abort();
            units.push_back(hexValue(literal[i]) * 16 + hexValue(literal[i + 1]));
            i += 2;
            break;
        case 'u': {
            if (i + 4 > literal.size())
                std::abort();
            std::uint32_t unit = 0;
            for (int k = 0; k < 4; ++k)
                unit = unit * 16 + hexValue(literal[i + k]);
            units.push_back(unit);
            i += 4;
            break;
        }
        default:
            if (e >= '1' && e <= '9')
                std::abort(); // octal escapes are not allowed
            if (e == '\n' || e == '\r')
                std::abort(); // a line continuation would drop characters
            units.push_back(static_cast<unsigned char>(e));
        }
    }
    return units;
}

Units expectedText(std::string_view text)
{
    Units units;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t length = utf8At(text, i, cp);
        if (length == 0) {
            units.push_back(static_cast<unsigned char>(text[i++]));
        } else {
            pushCodePoint(units, cp);
            i += length;
        }
    }
    return units;
}

std::string escaped(std::string_view text, bool binary)
{
    StringSink sink;
    {
        OutputBuffer out(sink, 64);
        binary ? appendJsBytesEscaped(out, text) : appendJsTextEscaped(out, text);
        out.flush();
    }
    return sink.text();
}

void checkFloat(double value)
{
    static const CellFormat format(QLocale::c());
    Cell cell;
    cell.isNull = false;
    cell.kind = FieldKind::Float;
    cell.real = value;
    std::string text;
    format.append(text, cell);
    if (std::isnan(value) || std::isinf(value)) {
        if (text != (std::isnan(value) ? "NAN" : "INF"))
            std::abort();
        return;
    }
    if (std::fpclassify(value) == FP_SUBNORMAL)
        return; // too few bits for 15 digits to come back exactly
    // Read back wider than a double: 15 digits of the largest doubles round
    // up past the double range (1.79769313486232E308).
    const long double back = std::strtold(text.c_str(), nullptr);
    if (std::fabs(back - static_cast<long double>(value)) >
        std::fabs(static_cast<long double>(value)) * 1e-14L)
        std::abort(); // more than the 15th digit's rounding lost
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        if (decodeLiteral(escaped(rest, false)) != expectedText(rest))
            std::abort();
        break;
    case 1: {
        Units bytes;
        for (unsigned char byte : rest)
            bytes.push_back(byte);
        if (decodeLiteral(escaped(rest, true)) != bytes)
            std::abort();
        break;
    }
    case 2:
        if (rest.size() >= sizeof(double)) {
            double value = 0;
            std::memcpy(&value, rest.data(), sizeof value);
            checkFloat(value);
        }
        break;
    }
    return 0;
}
