// The JavaScript data file writer.
#include "export/jswriter.h"

#include "export/celltext.h"
#include "export/sink.h"
#include "query/cursor.h"

#include <charconv>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kEol = "\r\n";

void writeHeader(OutputBuffer &out, int fields, std::int64_t records)
{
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
    out.append("var fields =");
    out.appendNumber(fields);
    out.append(";");
    out.append(kEol);
    out.append("var recs =");
    out.appendNumber(records);
    out.append(";");
    out.append(kEol);
    for (int i = 0; i < fields; ++i) {
        out.append("var record");
        out.appendNumber(i);
        out.append(" = new Array(recs); ");
        out.append(kEol);
    }
    out.append("/* */ ");
    out.append(kEol);
}

} // namespace

int progressPercent(std::int64_t k, std::int64_t records)
{
    return records > 0 ? static_cast<int>(k * 100 / records) : 0;
}

void writeJavaScript(OutputBuffer &out, Cursor &cursor, int fields, std::int64_t records,
                     const CellFormat &format, const ProgressReceiver &progress)
{
    writeHeader(out, fields, records);

    // "recordI[" is the same for every record: built once.
    std::vector<std::string> prefixes;
    prefixes.reserve(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i)
        prefixes.push_back("record" + std::to_string(i) + "[");

    std::string text; // reused for every formatted cell
    char recordDigits[24];
    cursor.first();
    std::int64_t k = 1;
    for (std::int64_t r = 0; !cursor.eof(); ++r, ++k) {
        auto digits = std::to_chars(recordDigits, recordDigits + sizeof recordDigits, r);
        std::string_view recordIndex(recordDigits, digits.ptr - recordDigits);
        for (int i = 0; i < fields; ++i) {
            out.append(prefixes[static_cast<std::size_t>(i)]);
            out.append(recordIndex);
            out.append("] = \"");
            Cell cell = cursor.cell(i);
            if (!cell.isNull) {
                switch (cell.kind) {
                case FieldKind::Binary:
                    appendJsBytesEscaped(out, cell.bytes);
                    break;
                case FieldKind::Memo:
                    appendJsTextEscaped(out, cell.bytes);
                    break;
                case FieldKind::Text:
                    appendJsTextEscaped(out, cell.bytes.substr(0, cell.bytes.find('\0')));
                    break;
                default:
                    text.clear();
                    format.append(text, cell);
                    appendJsTextEscaped(out, text);
                }
            }
            out.append("\"; ");
        }
        out.append(kEol);
        cursor.next();
        if (progress)
            progress(progressPercent(k, records));
    }
}
