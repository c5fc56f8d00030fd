// The readers of the server's COPY rows, text and binary. Oracle: every
// field lies inside the row it came from, an unescaped text field is never
// longer than its escaped form, and a decoded value is in its kind's range
// or is the server's words for one that is not.
#include "query/postgres/pgcopybinary.h"
#include "query/postgres/pgcopytext.h"
#include "query/queryerror.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The types the binary reader takes, by their catalog numbers.
constexpr unsigned int kTypes[] = {16, 17, 19, 20, 21, 23, 25, 26, 701, 1042, 1043, 1082, 1083,
                                   1114, 1700};

void checkInside(std::string_view field, const char *begin, const char *end)
{
    if (field.data() && (field.data() < begin || field.data() + field.size() > end))
        std::abort();
}

void checkCell(const Cell &cell)
{
    if (cell.isNull)
        std::abort();
    if (cell.kind == FieldKind::Date || cell.kind == FieldKind::DateTime) {
        const DateTimeParts &when = cell.when;
        if (when.year < 1 || when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int fields = data[0] % 6;
    const unsigned int type = kTypes[data[1] % std::size(kTypes)];
    std::string row(reinterpret_cast<const char *>(data) + 2, size - 2);
    const std::string original = row;
    std::vector<std::string_view> values;

    // Text: in place, so the fields must stay inside the row and shrink.
    splitPgCopyRow(row.data(), row.size(), fields, values);
    std::size_t total = 0;
    for (std::string_view value : values) {
        checkInside(value, row.data(), row.data() + row.size());
        total += value.size();
    }
    if (total > original.size())
        std::abort();

    // Binary: with and without the header, rows until the data runs out.
    std::string_view unread(original);
    takePgBinaryCopyHeader(unread);
    std::string scratch;
    while (takePgBinaryRow(unread, fields, values) > 0) {
        for (std::string_view value : values) {
            checkInside(value, original.data(), original.data() + original.size());
            if (!value.data())
                continue;
            try {
                Cell cell;
                pgDecodeBinaryCell(cell, type, value, scratch);
                checkCell(cell);
            } catch (const QueryError &) {
            }
        }
    }
    return 0;
}
