#include "query/odbc/odbcsqlitevalue.h"

#include "query/sqlite/isodatetime.h"
#include "query/valuetext.h"

#include <charconv>
#include <cmath>

namespace {

enum class Storage
{
    Integer,
    Real,
    Text,
    Blob,
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from `pos`, at least one; moves past them.
bool skipDigits(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos > start;
}

// "-123": SQLite's text of an integer, which has no '+' and no leading zero.
bool isIntegerText(std::string_view text)
{
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t first = pos;
    if (!skipDigits(text, pos) || pos != text.size())
        return false;
    return text[first] != '0' || pos - first == 1;
}

// "2.5", "-1.0e-06", "Inf": SQLite's text of a real, which always has a
// point or is an infinity.
bool isRealText(std::string_view text)
{
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.substr(pos) == "Inf")
        return true;
    if (!skipDigits(text, pos) || pos == text.size() || text[pos++] != '.' ||
        !skipDigits(text, pos))
        return false;
    if (pos == text.size())
        return true;
    if (text[pos++] != 'e' || pos == text.size() || (text[pos] != '+' && text[pos] != '-'))
        return false;
    ++pos;
    return skipDigits(text, pos) && pos == text.size();
}

// "X'00FF'": the driver's text of a blob; its bytes go to `bytes`.
bool readBlobText(std::string_view text, std::string &bytes)
{
    if (text.size() < 3 || text[0] != 'X' || text[1] != '\'' || text.back() != '\'' ||
        text.size() % 2 == 0)
        return false;
    const std::string_view hex = text.substr(2, text.size() - 3);
    bytes.resize(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigitValue(hex[2 * i]), low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = char(high << 4 | low);
    }
    return true;
}

Storage storageOf(std::string_view text, std::string &scratch)
{
    if (isIntegerText(text))
        return Storage::Integer;
    if (isRealText(text))
        return Storage::Real;
    if (readBlobText(text, scratch))
        return Storage::Blob;
    return Storage::Text;
}

// "-123", "12.50", "+7": a plain decimal number with no exponent.
bool isPlainDecimal(std::string_view text)
{
    std::size_t pos = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digit = false, point = false;
    for (; pos < text.size(); ++pos) {
        if (isDigit(text[pos]))
            digit = true;
        else if (text[pos] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

Cell textCell(std::string_view text)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = FieldKind::Text;
    cell.bytes = text;
    return cell;
}

// The cell as its storage class says, whatever the declared kind. A real
// whose fifteen digits pass the largest double keeps the driver's words.
Cell storedCell(Storage storage, std::string_view text, const std::string &scratch)
{
    Cell cell;
    cell.isNull = false;
    switch (storage) {
    case Storage::Integer:
        cell.kind = FieldKind::Integer;
        if (!readWholeNumber(text, cell.integer))
            return textCell(text);
        return cell;
    case Storage::Real:
        cell.kind = FieldKind::Float;
        if (!readWholeNumber(text, cell.real))
            return textCell(text);
        return cell;
    case Storage::Blob:
        cell.kind = FieldKind::Binary;
        cell.bytes = scratch;
        return cell;
    case Storage::Text:
        break;
    }
    return textCell(text);
}

Cell dateCell(FieldKind declared, std::string_view text)
{
    Cell cell = textCell(text);
    DateTimeParts when;
    bool hasTime = false;
    const bool parsed = declared == FieldKind::Time ? parseIsoTime(text, when)
                                                    : parseIsoDateTime(text, when, hasTime);
    if (!parsed)
        return cell;
    cell.when = when;
    cell.kind = declared == FieldKind::Time ? FieldKind::Time
                : hasTime                   ? FieldKind::DateTime
                                            : FieldKind::Date;
    return cell;
}

} // namespace

Cell sqliteDriverCell(FieldKind declared, std::string_view text, std::string &scratch)
{
    const Storage storage = storageOf(text, scratch);
    if (storage == Storage::Blob)
        return storedCell(storage, text, scratch);
    Cell cell;
    cell.isNull = false;
    switch (declared) {
    case FieldKind::Text:
    case FieldKind::Memo:
        cell.kind = declared;
        cell.bytes = text;
        return cell;
    case FieldKind::Binary:
        // A value of another class in a BLOB column: the bytes of its text.
        cell.kind = FieldKind::Binary;
        cell.bytes = text;
        return cell;
    case FieldKind::Float:
    case FieldKind::Money:
        if (storage == Storage::Text)
            break;
        cell.kind = declared;
        if (!readWholeNumber(text, cell.real))
            return textCell(text);
        return cell;
    case FieldKind::Boolean:
        if (storage == Storage::Text) {
            const bool yes = text == "true" || text == "TRUE" || text == "True";
            const bool no = text == "false" || text == "FALSE" || text == "False";
            if (!yes && !no)
                break;
            cell.kind = FieldKind::Boolean;
            cell.integer = yes;
            return cell;
        }
        if (double value = 0; readWholeNumber(text, value)) {
            cell.kind = FieldKind::Boolean;
            cell.integer = value != 0;
            return cell;
        }
        break;
    case FieldKind::Decimal:
        if (storage == Storage::Integer)
            break;
        if (storage == Storage::Real) {
            double real = 0;
            // Infinity has no decimal digits: it reads as it does in a REAL column.
            if (!readWholeNumber(text, real) || !std::isfinite(real))
                break;
            // SQLite keeps a decimal as a double: its shortest exact form.
            char digits[400];
            const auto written =
                std::to_chars(digits, digits + sizeof digits, real, std::chars_format::fixed);
            scratch.assign(digits, written.ptr);
            cell.kind = FieldKind::Decimal;
            cell.bytes = scratch;
            return cell;
        }
        if (isPlainDecimal(text)) {
            if (text.front() == '+')
                text.remove_prefix(1);
            cell.kind = FieldKind::Decimal;
            cell.bytes = text;
            return cell;
        }
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        if (storage != Storage::Text)
            break;
        return dateCell(declared, text);
    case FieldKind::Integer:
    case FieldKind::Unsigned:
    case FieldKind::Variant:
        break;
    }
    return storedCell(storage, text, scratch);
}
