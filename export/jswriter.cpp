// The JavaScript data file writer.
#include "export/jswriter.h"

#include "export/celltext.h"
#include "export/jsescape.h"
#include "export/sink.h"
#include "query/cursor.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every line of the file ends in CR LF, including the header's own lines and its comment.
constexpr std::string_view kEol = "\r\n";

void writeHeader(OutputBuffer &out, Cursor &cursor, int fields, std::int64_t records,
                 const ExportStyle &style)
{
    const std::string_view prefix = style.prefix;
    out.append("/* Created by Zarno - JavaScript generator");
    out.append(kEol);
    out.append("   by the Zarno developers, for data that travels without a database");
    out.append(kEol);
    out.append("   Database information: Fields:  ");
    out.appendNumber(fields);
    out.append(kEol);
    out.append("                               Records: ");
    out.appendNumber(records);
    out.append(" */");
    out.append(kEol);
    out.append(kEol);
    out.append("var ");
    out.append(prefix);
    out.append("fields =");
    out.appendNumber(fields);
    out.append(";");
    out.append(kEol);
    out.append("var ");
    out.append(prefix);
    out.append("recs =");
    out.appendNumber(records);
    out.append(";");
    out.append(kEol);
    if (style.fieldNames) {
        out.append("var ");
        out.append(prefix);
        out.append("names =[");
        for (int i = 0; i < fields; ++i) {
            out.append(i == 0 ? "\"" : ", \"");
            // Field names go through the same escape as cell text, so a quote or backslash in a
            // name stays inside its string literal.
            appendJsTextEscaped(out, cursor.fieldName(i));
            out.append("\"");
        }
        out.append("];");
        out.append(kEol);
    }
    for (int i = 0; i < fields; ++i) {
        out.append("var ");
        out.append(prefix);
        out.append("record");
        out.appendNumber(i);
        out.append(" = new Array(");
        out.append(prefix);
        out.append("recs); ");
        out.append(kEol);
    }
    out.append("/* */ ");
    out.append(kEol);
}

// Writes the cell's text inside the string literal. Numbers and booleans are
// digits, signs and the decimal separator, which never need an escape, so
// they skip the scan.
void appendCell(OutputBuffer &out, const Cell &cell, const CellFormat &format, std::string &text)
{
    // A NULL writes nothing between the quotes the caller puts around it, so it becomes the empty
    // string "".
    if (cell.isNull)
        return;
    switch (cell.kind) {
    case FieldKind::Integer:
        out.appendNumber(cell.integer);
        return;
    case FieldKind::Binary:
        appendJsBytesEscaped(out, cell.bytes);
        return;
    case FieldKind::Memo:
        appendJsTextEscaped(out, cell.bytes);
        return;
    case FieldKind::Text:
        // Text ends at its first NUL; when there is none, find() gives npos and substr() keeps the
        // whole text.
        appendJsTextEscaped(out, cell.bytes.substr(0, cell.bytes.find('\0')));
        return;
    case FieldKind::Unsigned:
    case FieldKind::Float:
    case FieldKind::Money:
    case FieldKind::Decimal:
    case FieldKind::Boolean:
        text.clear();
        format.append(text, cell);
        // A formatted number skips the escape only when the format's decimal separator is plain;
        // otherwise it falls through to the escape below, as every other kind does.
        if (format.decimalSeparatorIsPlain()) {
            out.append(text);
            return;
        }
        break;
    default:
        text.clear();
        format.append(text, cell);
    }
    appendJsTextEscaped(out, text);
}

} // namespace

// Integer division truncates: k = 1 of R = 3 gives 33. A zero or negative R, as when the records
// were not counted, gives 0 instead of dividing by zero.
int progressPercent(std::int64_t k, std::int64_t records)
{
    return records > 0 ? static_cast<int>(k * 100 / records) : 0;
}

bool writeJavaScript(OutputBuffer &out, Cursor &cursor, int fields, std::int64_t records,
                     const CellFormat &format, const ExportStyle &style,
                     const ProgressReceiver &progress, const std::atomic<bool> *stop)
{
    // The prefix is checked before the header is written, so a refused prefix leaves the output
    // untouched.
    if (std::string problem = prefixProblem(style.prefix); !problem.empty())
        throw std::invalid_argument(problem);
    // Built once per file, so that each cell costs what it did.
    std::optional<CellFormat> isoFormat;
    if (style.isoValues)
        isoFormat = CellFormat::iso();
    // `cells` refers into isoFormat, which lives until the function returns, so the reference
    // stays valid for every record.
    const CellFormat &cells = isoFormat ? *isoFormat : format;
    writeHeader(out, cursor, fields, records, style);

    // "recordI" is the same for every record: built once.
    std::vector<std::string> prefixes;
    prefixes.reserve(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i)
        prefixes.push_back(style.prefix + "record" + std::to_string(i));

    std::string text; // reused for every formatted cell
    // "[r] = \"" is the same for every field of a record: built once per record.
    char recordPart[32] = "[";
    cursor.first();
    std::int64_t k = 1;
    for (std::int64_t r = 0; !cursor.eof(); ++r, ++k) {
        // r counts from 0 and is the array index. The 23 bytes given to to_chars are more than any
        // int64 needs. `] = "` is then copied after the digits with no terminator, since the view
        // carries the length: r = 12 gives `[12] = "`, eight bytes.
        char *end = std::to_chars(recordPart + 1, recordPart + 24, r).ptr;
        std::memcpy(end, "] = \"", 5);
        const std::string_view recordIndex(recordPart,
                                           static_cast<std::size_t>(end + 5 - recordPart));
        for (int i = 0; i < fields; ++i) {
            out.append(prefixes[static_cast<std::size_t>(i)]);
            out.append(recordIndex);
            // `text` is one scratch string shared by all cells, so formatting reuses its capacity
            // instead of allocating per cell.
            appendCell(out, cursor.cell(i), cells, text);
            out.append("\"; ");
        }
        out.append(kEol);
        cursor.next();
        // Progress is reported after every record with k = r + 1, whether or not the percentage
        // changed.
        if (progress)
            progress(progressPercent(k, records));
        // One relaxed load per record: the flag is only ever set, never
        // ordered against other data.
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
    }
    return true;
}
