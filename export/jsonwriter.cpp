// The JSON and ES module writer.
//
// Everything a record line needs besides its values (the keys with their
// quotes and colons) is built once; a value is written straight into the
// output buffer, so a record allocates nothing.
#include "export/jsonwriter.h"

#include "export/plainbytes.h"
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

// JSON needs no escape for DEL.
std::size_t skipPlain(std::string_view text, std::size_t i)
{
    return plainbytes::skipPlain<false>(text, i);
}

// The escape of an ASCII byte that is not plain.
void appendAsciiEscape(OutputBuffer &out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        return out.append("\\\"");
    case '\\':
        return out.append("\\\\");
    case '\b':
        return out.append("\\b");
    case '\f':
        return out.append("\\f");
    case '\n':
        return out.append("\\n");
    case '\r':
        return out.append("\\r");
    case '\t':
        return out.append("\\t");
    default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(std::string_view(escape, sizeof escape));
    }
    }
}

// A string value: quoted and escaped. With `endsAtNul` (a Text cell's
// characters) the string ends at the first NUL, which the scan for plain
// bytes stops at anyway.
void appendQuoted(OutputBuffer &out, std::string_view text, bool endsAtNul = false)
{
    std::size_t i = skipPlain(text, 0);
    if (i == text.size() && text.size() + 2 <= out.capacity()) {
        char *at = out.reserve(text.size() + 2);
        *at++ = '"';
        if (!text.empty()) // an empty view may have no data at all
            std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '"';
        out.commit(at);
        return;
    }
    out.put('"');
    std::size_t runStart = 0;
    const auto flushRun = [&] { out.append(text.substr(runStart, i - runStart)); };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8::sequenceLength(text, i);
            // U+2028 and U+2029 are valid in JSON, but end a line in a
            // JavaScript string literal before ES2019.
            const bool lineSeparator = length == 3 && c == 0xE2 &&
                                       static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                                       (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
            if (length != 0 && !lineSeparator) {
                i = skipPlain(text, i + length);
                continue;
            }
            flushRun();
            if (lineSeparator) {
                out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
                i += 3;
            } else {
                out.append(utf8::kReplacement);
                i += utf8::illFormedLength(text, i);
            }
        } else if (c == 0 && endsAtNul) {
            text = text.substr(0, i);
            break;
        } else {
            flushRun();
            appendAsciiEscape(out, c);
            ++i;
        }
        runStart = i;
        i = skipPlain(text, i);
    }
    flushRun();
    out.put('"');
}

// `inDecimalField`: the cell is of a field declared as a decimal, whose
// values are all strings, a whole one that SQLite keeps as an integer too.
void appendValue(OutputBuffer &out, const Cell &cell, bool inDecimalField)
{
    if (cell.isNull)
        return out.append("null");
    switch (cell.kind) {
    case FieldKind::Integer: {
        char *at = out.reserve(typed::kMaxValueText);
        if (typed::fitsDouble(cell.integer) && !inDecimalField) {
            at = typed::putInteger(at, cell.integer);
        } else {
            *at = '"';
            at = typed::putInteger(at + 1, cell.integer);
            *at++ = '"';
        }
        return out.commit(at);
    }
    case FieldKind::Unsigned: {
        char *at = out.reserve(typed::kMaxValueText);
        if (typed::fitsDouble(cell.unsignedValue) && !inDecimalField) {
            at = typed::putUnsigned(at, cell.unsignedValue);
        } else {
            *at = '"';
            at = typed::putUnsigned(at + 1, cell.unsignedValue);
            *at++ = '"';
        }
        return out.commit(at);
    }
    case FieldKind::Float:
    case FieldKind::Money:
        if (!std::isfinite(cell.real))
            return out.append("null");
        return out.commit(typed::putDouble(out.reserve(typed::kMaxValueText), cell.real));
    case FieldKind::Decimal:
        out.put('"');
        typed::appendDecimal(out, cell.bytes);
        return out.put('"');
    case FieldKind::Boolean:
        return out.append(cell.integer != 0 ? "true" : "false");
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
        char *at = out.reserve(typed::kMaxValueText);
        *at++ = '"';
        at = cell.kind == FieldKind::Date   ? typed::putDate(at, cell.when)
             : cell.kind == FieldKind::Time ? typed::putTime(at, cell.when)
                                            : typed::putDateTime(at, cell.when);
        *at++ = '"';
        return out.commit(at);
    }
    case FieldKind::Binary:
        out.put('"');
        typed::appendBase64(out, cell.bytes);
        return out.put('"');
    case FieldKind::Text:
        return appendQuoted(out, cell.bytes, true);
    case FieldKind::Memo:
    case FieldKind::Variant:
        return appendQuoted(out, cell.bytes);
    }
    appendQuoted(out, cell.bytes);
}

// `text` as appendJsonString() writes it.
std::string jsonString(std::string_view text)
{
    StringSink sink;
    OutputBuffer buffer(sink);
    appendJsonString(buffer, text);
    buffer.flush();
    return sink.text();
}

} // namespace

void appendJsonString(OutputBuffer &out, std::string_view text)
{
    appendQuoted(out, text);
}

bool writeJson(OutputBuffer &out, Cursor &cursor, std::int64_t records, bool module,
               const ProgressReceiver &progress, const std::atomic<bool> *stop,
               std::int64_t *written)
{
    const std::vector<std::string> names = typed::distinctFieldNames(cursor);
    // What goes before each value: `"name":`, after a comma but for the first.
    std::vector<std::string> keys;
    keys.reserve(names.size());
    std::vector<char> decimal; // per field: declared as a decimal
    for (int i = 0; i < cursor.fieldCount(); ++i)
        decimal.push_back(cursor.fieldKind(i) == FieldKind::Decimal);
    for (const std::string &name : names) {
        std::string key = keys.empty() ? "" : ",";
        // In an object literal (not in JSON) a plain __proto__ key would set
        // the record's prototype.
        key += module && name == "__proto__" ? "[\"__proto__\"]" : jsonString(name);
        key += ':';
        keys.push_back(std::move(key));
    }

    if (module) {
        out.append("export const fields = [");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0)
                out.put(',');
            appendJsonString(out, names[i]);
        }
        out.append("];\nexport default [");
    } else {
        out.put('[');
    }

    typed::RecordProgress counted(progress, records, written);
    const int fields = static_cast<int>(keys.size());
    cursor.first();
    for (bool firstRecord = true; !cursor.eof(); firstRecord = false) {
        out.append(firstRecord ? std::string_view("\n{") : std::string_view(",\n{"));
        for (int i = 0; i < fields; ++i) {
            out.append(keys[static_cast<std::size_t>(i)]);
            appendValue(out, cursor.cell(i), decimal[static_cast<std::size_t>(i)]);
        }
        out.put('}');
        cursor.next();
        counted.recordWritten();
        // One relaxed load per record: the flag is only ever set, never
        // ordered against other data.
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
    }
    out.append(module ? "\n];\n" : "\n]\n");
    return true;
}
