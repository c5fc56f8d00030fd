// The CSV writer.
#include "export/csvwriter.h"

#include "export/sink.h"
#include "export/typedvalue.h"
#include "base/utf8.h"
#include "query/cursor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every line, the header line included, ends with CR LF, as RFC 4180 asks.
constexpr std::string_view kEol = "\r\n";

// Eight bytes at a time: true when none of them needs a second look (control
// characters, comma, quote, non-ASCII).
bool plainWord(const char *p)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t w;
    // memcpy reads the eight bytes whatever their alignment.
    std::memcpy(&w, p, 8);
    // Nonzero when at least one byte of `v` is zero; XOR with a byte repeated eight times turns
    // each byte equal to it into zero.
    auto hasZeroByte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // Flags the bytes below 0x20; bytes of 0x80 and up are caught on their own by `w & highs`.
    const std::uint64_t below20 = (w - ones * 0x20) & ~w & highs;
    // A word is plain only when it has no byte below 0x20, no byte with the high bit set, and no
    // quote or comma.
    return !(below20 | (w & highs) | hasZeroByte(w ^ (ones * '"')) | hasZeroByte(w ^ (ones * ',')));
}

// True when every byte of `text` is plain (see plainWord()).
bool allPlain(std::string_view text)
{
    const std::size_t size = text.size();
    std::size_t i = 0;
    // Stops at the first word that is not plain, or when fewer than eight bytes are left.
    while (i + 8 <= size && plainWord(text.data() + i))
        i += 8;
    if (i == size)
        return true;
    // A tail shorter than a word remains. From 8 bytes on, the last eight are checked instead: for
    // 13 bytes, i stops at 8 and bytes 5 to 12 are read, and the overlap with bytes already found
    // plain cannot change the answer.
    if (i + 8 > size) {
        if (size >= 8)
            return plainWord(text.data() + size - 8);
        // Text under eight bytes is padded with spaces, which are plain.
        char padded[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        std::memcpy(padded, text.data(), size);
        return plainWord(padded);
    }
    // A whole word failed.
    return false;
}

bool needsQuotes(unsigned char c)
{
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

// A text field: as it is, or quoted when it holds a comma, quote, CR or LF;
// empty text as "" (an empty field is NULL). Ill-formed UTF-8 becomes U+FFFD.
// With `endsAtNul` (a Text cell's characters) the text ends at its first NUL.
void appendText(OutputBuffer &out, std::string_view text, bool endsAtNul = false)
{
    // A NUL is below 0x20 and so never plain, so this copy cannot skip the cut at the first NUL.
    if (!text.empty() && allPlain(text))
        return out.append(text);
    if (endsAtNul)
        text = text.substr(0, text.find('\0'));
    // Text that starts with a NUL ends up here and is written as "", not as NULL.
    if (text.empty())
        return out.append("\"\"");
    // The first pass only decides: whether the field needs quotes and whether any sequence must be
    // replaced.
    bool quoted = false, wellFormed = true;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            quoted = quoted || needsQuotes(c);
            ++i;
        } else if (std::size_t length = utf8::sequenceLength(text, i)) {
            i += length;
        } else {
            wellFormed = false;
            i += utf8::illFormedLength(text, i);
        }
    }
    // Text holding only tabs, other control bytes or valid non-ASCII is copied in one piece,
    // unquoted.
    if (!quoted && wellFormed)
        return out.append(text);
    if (quoted)
        out.put('"');
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            // The quote ends the run and starts the next one: it is doubled.
            out.append(text.substr(runStart, i + 1 - runStart));
            runStart = i++;
        } else if (c < 0x80) {
            ++i;
        } else if (std::size_t length = utf8::sequenceLength(text, i)) {
            i += length;
        } else {
            // The run before the ill-formed bytes is flushed, then they are written as one U+FFFD.
            out.append(text.substr(runStart, i - runStart));
            out.append(utf8::kReplacement);
            i += utf8::illFormedLength(text, i);
            runStart = i;
        }
    }
    out.append(text.substr(runStart));
    if (quoted)
        out.put('"');
}

void appendValue(OutputBuffer &out, const Cell &cell)
{
    // Nothing is written, so NULL is an empty field.
    if (cell.isNull)
        return;
    switch (cell.kind) {
    case FieldKind::Integer:
        return out.commit(typed::putInteger(out.reserve(typed::kMaxValueText), cell.integer));
    case FieldKind::Unsigned:
        return out.commit(
            typed::putUnsigned(out.reserve(typed::kMaxValueText), cell.unsignedValue));
    case FieldKind::Float:
    case FieldKind::Money:
        // NaN and the infinities are written as words before putDouble is reached; Money takes the
        // same path as Float.
        if (std::isnan(cell.real))
            return out.append("NaN");
        if (std::isinf(cell.real))
            return out.append(cell.real > 0 ? "Infinity" : "-Infinity");
        return out.commit(typed::putDouble(out.reserve(typed::kMaxValueText), cell.real));
    case FieldKind::Decimal:
        return typed::appendDecimal(out, cell.bytes);
    case FieldKind::Boolean:
        return out.append(cell.integer != 0 ? "true" : "false");
    case FieldKind::Date:
        return out.commit(typed::putDate(out.reserve(typed::kMaxValueText), cell.when));
    case FieldKind::Time:
        return out.commit(typed::putTime(out.reserve(typed::kMaxValueText), cell.when));
    case FieldKind::DateTime:
        return out.commit(typed::putDateTime(out.reserve(typed::kMaxValueText), cell.when));
    case FieldKind::Binary:
        // Empty bytes are not NULL either.
        if (cell.bytes.empty())
            return out.append("\"\"");
        // The base64 alphabet has no comma, quote, CR or LF, so the text is never quoted.
        return typed::appendBase64(out, cell.bytes);
    case FieldKind::Text:
        return appendText(out, cell.bytes, true);
    case FieldKind::Memo:
    case FieldKind::Variant:
        return appendText(out, cell.bytes);
    }
    // A kind outside the cases above is written as text, NULs kept.
    appendText(out, cell.bytes);
}

} // namespace

bool writeCsv(OutputBuffer &out, Cursor &cursor, std::int64_t records,
              const ProgressReceiver &progress, const std::atomic<bool> *stop,
              std::int64_t *written)
{
    const std::vector<std::string> names = typed::distinctFieldNames(cursor);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out.put(',');
        // Field names get the same quoting and U+FFFD repair as text values.
        appendText(out, names[i]);
    }
    out.append(kEol);

    typed::RecordProgress counted(progress, records, written);
    // Each record writes as many fields as the header has names.
    const int fields = static_cast<int>(names.size());
    cursor.first();
    while (!cursor.eof()) {
        for (int i = 0; i < fields; ++i) {
            if (i > 0)
                out.put(',');
            appendValue(out, cursor.cell(i));
        }
        out.append(kEol);
        cursor.next();
        counted.recordWritten();
        // Checked only after a record's whole line is written.
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
    }
    return true;
}
