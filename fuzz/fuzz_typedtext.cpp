// The JSON and CSV writers' text. Oracle: a strict RFC 8259 string decoder
// and an RFC 4180 field reader give back exactly the characters a WHATWG
// UTF-8 decoder (the browsers', Node.js's) reads from the cell's bytes, and
// both files are well-formed UTF-8; a double's text reads back as the same
// double, and base64 as the same bytes.
#include "export/csvwriter.h"
#include "export/jsonwriter.h"
#include "export/sink.h"
#include "query/cursor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using CodePoints = std::vector<std::uint32_t>;

// One record of one field "v".
class OneCell : public Cursor
{
public:
    // Every call of cell() hands back a copy of this one stored cell, whatever column is asked
    // for, so both writers see the same value.
    explicit OneCell(const Cell &cell) : m_cell(cell) {}
    int fieldCount() const override { return 1; }
    const std::string &fieldName(int) const override { return m_name; }
    FieldKind fieldKind(int) const override { return FieldKind::Variant; }
    std::int64_t recordCount() override { return 1; }
    // The record is visible until next() is called, so a writer that calls first(), reads, then
    // next() sees exactly one record. Because m_eof starts false, a writer that never calls
    // first() still sees it.
    void first() override { m_eof = false; }
    void next() override { m_eof = true; }
    bool eof() const override { return m_eof; }
    Cell cell(int) const override { return m_cell; }
    std::unique_ptr<Cursor> clone() override { return std::make_unique<OneCell>(m_cell); }

private:
    Cell m_cell;
    // The one field name: the CSV header line and the JSON object key, which csvField() and
    // jsonValue() expect as "v".
    std::string m_name = "v";
    bool m_eof = false;
};

// The WHATWG Encoding Standard's UTF-8 decoder, with replacement.
CodePoints decodeUtf8(std::string_view bytes)
{
    CodePoints out;
    // cp gathers the code point's bits, needed counts the continuation bytes the lead byte asks
    // for, seen counts those read so far, and lower..upper bound the next continuation byte.
    std::uint32_t cp = 0;
    int needed = 0, seen = 0;
    unsigned lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            ++i;
            // 0xC0 and 0xC1 fall through to the last branch, because any character they start
            // would be an overlong form of one below U+0080.
            if (b <= 0x7F) {
                out.push_back(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // After 0xE0 the next byte must be at least 0xA0, which rules out overlong forms.
                // After 0xED it must be at most 0x9F, which keeps out the surrogates
                // U+D800..U+DFFF.
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
                cp = b & 0xF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                // 0xF0 needs 0x90 or more next, to rule out overlong forms, and 0xF4 allows at
                // most 0x8F, so nothing passes U+10FFFF.
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                cp = b & 0x7;
            } else {
                // Stray continuation bytes 0x80..0xBF and the leads 0xC0, 0xC1 and 0xF5..0xFF each
                // give one U+FFFD.
                out.push_back(0xFFFD);
            }
            continue;
        }
        // i is not advanced here, so the offending byte is read again as a lead byte: E2 41 gives
        // U+FFFD then 'A'.
        if (b < lower || b > upper) {
            // The byte starts over; the sequence so far is one U+FFFD.
            cp = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out.push_back(0xFFFD);
            continue;
        }
        ++i;
        // Only the first continuation byte has narrowed bounds, so they reset to 0x80..0xBF once
        // it is taken.
        lower = 0x80;
        upper = 0xBF;
        // For E2 82 AC: cp starts as 0x2, then 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        if (++seen == needed) {
            out.push_back(cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    // A sequence cut off by the end of the bytes counts as one U+FFFD.
    if (needed != 0)
        out.push_back(0xFFFD);
    return out;
}

std::string encodeUtf8(const CodePoints &points)
{
    std::string out;
    for (std::uint32_t cp : points) {
        // Each code point gets its shortest encoding, so only well-formed input comes back byte
        // for byte.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// As decodeUtf8(), but aborts on anything that is not well-formed UTF-8:
// such bytes do not come back when their characters are encoded again.
CodePoints strictUtf8(std::string_view bytes)
{
    const CodePoints points = decodeUtf8(bytes);
    // A malformed byte became U+FFFD, whose encoding EF BF BD differs from it, so any such byte
    // makes the round trip fail.
    if (encodeUtf8(points) != bytes)
        std::abort();
    return points;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    std::abort();
}

// The code points of a JSON string literal, quotes included; aborts on
// anything RFC 8259 does not allow, and on a raw U+2028 or U+2029.
CodePoints decodeJsonString(std::string_view literal)
{
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        std::abort();
    literal = literal.substr(1, literal.size() - 2);
    CodePoints out;
    std::size_t runStart = 0;
    // runStart marks where the current unescaped run began. Each run is decoded strictly, so
    // malformed UTF-8 anywhere between escapes aborts.
    const auto flushRun = [&](std::size_t end) {
        const CodePoints run = strictUtf8(literal.substr(runStart, end - runStart));
        for (std::uint32_t cp : run) {
            if (cp == 0x2028 || cp == 0x2029)
                std::abort();
        }
        out.insert(out.end(), run.begin(), run.end());
    };
    for (std::size_t i = 0; i < literal.size();) {
        const auto c = static_cast<unsigned char>(literal[i]);
        // A raw quote here would have closed the literal early, and raw control characters are not
        // allowed in a JSON string.
        if (c < 0x20 || c == '"')
            std::abort(); // must be escaped
        if (c != '\\') {
            ++i;
            continue;
        }
        // The run before the escape is added first, so code points keep the text's order.
        flushRun(i);
        if (i + 1 >= literal.size())
            std::abort();
        const char e = literal[i + 1];
        i += 2;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out.push_back(static_cast<unsigned char>(e));
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            if (i + 4 > literal.size())
                std::abort();
            std::uint32_t unit = 0;
            for (int k = 0; k < 4; ++k)
                unit = unit * 16 + hexValue(literal[i + k]);
            i += 4;
            // Both lone and paired surrogate escapes abort, so characters beyond U+FFFF must be
            // written raw as UTF-8.
            if (unit >= 0xD800 && unit <= 0xDFFF)
                std::abort(); // the writer escapes no surrogate
            out.push_back(unit);
            break;
        }
        default:
            std::abort();
        }
        // The next raw run starts just after this escape.
        runStart = i;
    }
    // The raw text after the last escape is still to be added.
    flushRun(literal.size());
    return out;
}

// The one field of a CSV line (its line end taken off): its text, or
// nothing for an empty field (NULL). Aborts on anything RFC 4180 does not
// allow.
std::string readCsvField(std::string_view field, bool &null)
{
    // Only a truly empty field is NULL. Empty text must therefore be written as "", which reads
    // back as an empty string that is not NULL.
    null = field.empty();
    if (field.empty() || field.front() != '"') {
        if (field.find_first_of(",\"\r\n") != std::string_view::npos)
            std::abort(); // must be quoted
        return std::string(field);
    }
    std::string text;
    // Starting at 1 skips the opening quote. A doubled quote gives one quote, so "a""b" reads as
    // a"b.
    for (std::size_t i = 1;; ++i) {
        if (i >= field.size())
            std::abort(); // no closing quote
        if (field[i] != '"') {
            text += field[i];
            continue;
        }
        // The closing quote must be the field's last character. Any other character after a quote
        // aborts below.
        if (i + 1 == field.size())
            return text;
        if (field[i + 1] != '"')
            std::abort(); // a lone quote inside
        text += '"';
        ++i;
    }
}

struct Files
{
    std::string json, csv;
};

Files write(const Cell &cell)
{
    Files files;
    // Each writer gets its own fresh cursor, because writing moves a cursor to its end.
    for (bool csv : {false, true}) {
        OneCell cursor(cell);
        StringSink sink;
        {
            // The inner scope makes sure the buffer's text has been flushed into the sink, and the
            // buffer is gone, before sink.text() is read.
            OutputBuffer out(sink, 64);
            csv ? writeCsv(out, cursor, 1, {}) : writeJson(out, cursor, 1, false, {});
            out.flush();
        }
        (csv ? files.csv : files.json) = sink.text();
    }
    return files;
}

// The value in `[\n{"v":VALUE}\n]\n`.
std::string_view jsonValue(std::string_view json)
{
    constexpr std::string_view head = "[\n{\"v\":", tail = "}\n]\n";
    // The size check comes before the tail's substr, so a short text aborts instead of making
    // substr throw std::out_of_range.
    if (json.substr(0, head.size()) != head || json.size() < head.size() + tail.size() ||
        json.substr(json.size() - tail.size()) != tail)
        std::abort();
    return json.substr(head.size(), json.size() - head.size() - tail.size());
}

// The field in `v\r\nFIELD\r\n`; the field's own CR LF stay inside quotes.
std::string_view csvField(std::string_view csv)
{
    constexpr std::string_view head = "v\r\n", tail = "\r\n";
    if (csv.substr(0, head.size()) != head || csv.size() < head.size() + tail.size() ||
        csv.substr(csv.size() - tail.size()) != tail)
        std::abort();
    return csv.substr(head.size(), csv.size() - head.size() - tail.size());
}

void checkText(std::string_view bytes, FieldKind kind)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kind;
    cell.bytes = bytes;
    // Text values stop at their first NUL; Memo values keep every byte. The expected characters
    // are what the WHATWG decoder makes of these bytes, so the writers must replace bad bytes
    // exactly as it does.
    const std::string_view text =
        kind == FieldKind::Text ? bytes.substr(0, bytes.find('\0')) : bytes;
    const CodePoints expected = decodeUtf8(text);
    const Files files = write(cell);
    if (decodeJsonString(jsonValue(files.json)) != expected)
        std::abort();
    bool null = false;
    const std::string field = readCsvField(csvField(files.csv), null);
    // strictUtf8 also makes the CSV field itself well-formed UTF-8.
    if (null || strictUtf8(field) != expected)
        std::abort();
}

double readDouble(const std::string &text)
{
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        std::abort();
    return value;
}

void checkDouble(double value)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = FieldKind::Float;
    cell.real = value;
    const Files files = write(cell);
    const std::string json(jsonValue(files.json));
    bool null = false;
    const std::string csv = readCsvField(csvField(files.csv), null);
    if (null)
        std::abort();
    // NaN and the infinities have no JSON number form, so JSON must write null while CSV spells
    // out the words.
    if (std::isnan(value)) {
        if (json != "null" || csv != "NaN")
            std::abort();
        return;
    }
    if (std::isinf(value)) {
        if (json != "null" || csv != (value > 0 ? "Infinity" : "-Infinity"))
            std::abort();
        return;
    }
    // memcmp compares bits: -0.0 must read back as -0.0, which == would let pass as 0.0.
    for (const std::string &text : {json, csv}) {
        const double back = readDouble(text);
        if (std::memcmp(&back, &value, sizeof value) != 0)
            std::abort();
    }
}

void checkBytes(std::string_view bytes)
{
    // A character's position in this string is its 6-bit value.
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Cell cell;
    cell.isNull = false;
    cell.kind = FieldKind::Binary;
    cell.bytes = bytes;
    const Files files = write(cell);
    const std::string_view quoted = jsonValue(files.json);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        std::abort();
    const std::string_view base64 = quoted.substr(1, quoted.size() - 2);
    bool null = false;
    const std::string field = readCsvField(csvField(files.csv), null);
    // The CSV field must be the same base64 text as the JSON string, in whole groups of four.
    if (null || field != base64 || base64.size() % 4 != 0)
        std::abort();
    std::string decoded;
    for (std::size_t i = 0; i < base64.size(); i += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = base64[i + k];
            if (c == '=') {
                // '=' may stand only in the last group and only at positions 2 or 3. A letter
                // after '=' aborts below.
                if (i + 4 != base64.size() || k < 2)
                    std::abort();
                ++padding;
                group <<= 6;
                continue;
            }
            if (padding > 0)
                std::abort();
            const char *at = std::strchr(kAlphabet, c);
            // strchr finds the string's own terminator for '\0', so a NUL is rejected separately.
            if (!at || c == '\0')
                std::abort();
            group = group << 6 | std::uint32_t(at - kAlphabet);
        }
        // The group holds 24 bits. For "TQ==": T=19, Q=16, so the top byte is 0x4D ('M'), and two
        // pads leave just that byte.
        decoded += static_cast<char>(group >> 16);
        if (padding < 2)
            decoded += static_cast<char>(group >> 8);
        if (padding < 1)
            decoded += static_cast<char>(group);
    }
    if (decoded != bytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte picks the check, so an empty input has nothing to test.
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        checkText(rest, FieldKind::Text);
        break;
    case 1:
        checkText(rest, FieldKind::Memo);
        break;
    case 2:
        checkBytes(rest);
        break;
    default:
        // Every whole 8 bytes are taken as one double in machine byte order, which reaches NaN
        // payloads, infinities, subnormals and -0.0. A shorter tail is ignored.
        for (std::size_t i = 0; i + 8 <= rest.size(); i += 8) {
            double value;
            std::memcpy(&value, rest.data() + i, 8);
            checkDouble(value);
        }
    }
    return 0;
}
