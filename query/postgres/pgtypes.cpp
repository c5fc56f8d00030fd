// PostgreSQL column types and the kinds of field they become.
//
// The one place that decides the mapping:
//
//   int2, int4, int8, oid              Integer (oid is unsigned 32-bit: never
//                                      negative in 64 bits)
//   float4, float8                     Float ("NaN", "Infinity" included)
//   numeric                            Decimal, the digits as the server
//                                      writes them; NaN and infinities: Text
//   money                              Money (lc_monetary C: "-$1,234.50")
//   bool                               Boolean
//   date                               Date
//   time                               Time (microseconds kept)
//   timestamp, timestamptz             DateTime, in the session's time zone;
//                                      infinity and BC dates: Text
//   text, varchar, bpchar, name,       Text (char(n) keeps its blanks)
//   "char", json, jsonb, uuid
//   bytea                              Binary, the bytes themselves
//   anything else                      Text, the server's text form
//
// Values arrive in the text format. The transaction's settings below pin
// that format down (ISO dates, intervals as "1 day 02:00:00", hex bytea, C
// money, shortest exact floats, UTF-8) whatever the server's defaults. Only
// TimeZone is left to the user.
#include "query/postgres/pgtypes.h"

#include "query/valuetext.h"

#include <charconv>

const char *const kPgSessionSetup =
    "SET LOCAL DateStyle TO 'ISO, YMD'; SET LOCAL IntervalStyle TO 'postgres'; "
    "SET LOCAL bytea_output TO 'hex'; SET LOCAL lc_monetary TO 'C'; "
    "SET LOCAL extra_float_digits TO 1; SET LOCAL client_encoding TO 'UTF8'";

const char *const kPgSessionSetupHolds =
    "SELECT current_setting('DateStyle') = 'ISO, YMD' AND "
    "current_setting('IntervalStyle') = 'postgres' AND current_setting('bytea_output') = 'hex' "
    "AND current_setting('lc_monetary') = 'C' AND current_setting('extra_float_digits') = '1' "
    "AND current_setting('client_encoding') = 'UTF8'";

namespace {

// "YYYY-MM-DD"; the year may have more than four digits.
bool readDate(std::string_view &text, DateTimeParts &when)
{
    std::size_t yearDigits = text.find('-');
    if (yearDigits < 4 || yearDigits == std::string_view::npos || yearDigits > 9)
        return false;
    return readDigits(text, yearDigits, when.year) && skipChar(text, '-') &&
           readDigits(text, 2, when.month) && skipChar(text, '-') && readDigits(text, 2, when.day);
}

// "HH:MM:SS" and an optional fraction of up to six digits (the server's
// microseconds).
bool readTime(std::string_view &text, DateTimeParts &when)
{
    if (!(readDigits(text, 2, when.hour) && skipChar(text, ':') &&
          readDigits(text, 2, when.minute) && skipChar(text, ':') &&
          readDigits(text, 2, when.second)))
        return false;
    when.microsecond = 0;
    if (skipChar(text, '.')) {
        int scale = 100000;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
            when.microsecond += (text.front() - '0') * scale;
            scale /= 10;
            text.remove_prefix(1);
        }
    }
    return true;
}

// What may follow a timestamptz: its offset from UTC ("+01", "-03:30").
bool isZoneOffset(std::string_view text)
{
    if (text.empty())
        return true;
    if (text.front() != '+' && text.front() != '-')
        return false;
    return text.find(' ') == std::string_view::npos; // " BC" is not an offset
}

bool parseMoney(std::string_view text, double &out)
{
    // The C locale writes "$1,234.50" or "-$1,234.50"; keep sign, digits, point.
    char buffer[64];
    std::size_t used = 0;
    bool negative = false;
    for (char c : text) {
        if (c == '-' || c == '(')
            negative = true;
        else if ((c >= '0' && c <= '9') || c == '.') {
            if (used == sizeof buffer)
                return false;
            buffer[used++] = c;
        }
    }
    auto result = std::from_chars(buffer, buffer + used, out);
    if (result.ec != std::errc() || result.ptr != buffer + used)
        return false;
    if (negative)
        out = -out;
    return true;
}

bool decodeHexBytea(std::string_view text, std::string &out)
{
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0)
        return false;
    out.resize((text.size() - 2) / 2);
    for (std::size_t i = 2, o = 0; i < text.size(); i += 2, ++o) {
        int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[o] = char(high << 4 | low);
    }
    return true;
}

bool parseValue(Cell &cell, FieldKind kind, std::string_view value, std::string &scratch)
{
    switch (kind) {
    case FieldKind::Integer:
        return readWholeNumber(value, cell.integer);
    case FieldKind::Float:
        return readWholeNumber(value, cell.real);
    case FieldKind::Money:
        return parseMoney(value, cell.real);
    case FieldKind::Decimal:
        // "NaN", "Infinity" and "-Infinity" are the only values without a digit first.
        if (value.empty() || (value.back() < '0' || value.back() > '9'))
            return false;
        cell.bytes = value;
        return true;
    case FieldKind::Boolean:
        cell.integer = value == "t" ? 1 : 0;
        return value == "t" || value == "f";
    case FieldKind::Date:
        return readDate(value, cell.when) && value.empty();
    case FieldKind::Time:
        // 24:00:00 ends a day; on a clock it would read as noon or midnight,
        // so it keeps the server's words.
        return readTime(value, cell.when) && value.empty() && cell.when.hour < 24;
    case FieldKind::DateTime:
        return readDate(value, cell.when) && skipChar(value, ' ') && readTime(value, cell.when) &&
               isZoneOffset(value);
    case FieldKind::Binary:
        if (!decodeHexBytea(value, scratch))
            return false;
        cell.bytes = scratch;
        return true;
    default:
        cell.bytes = value;
        return true;
    }
}

} // namespace

FieldKind pgFieldKind(unsigned int typeOid)
{
    switch (typeOid) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return FieldKind::Integer;
    case Float4Oid:
    case Float8Oid:
        return FieldKind::Float;
    case NumericOid:
        return FieldKind::Decimal;
    case MoneyOid:
        return FieldKind::Money;
    case BoolOid:
        return FieldKind::Boolean;
    case DateOid:
        return FieldKind::Date;
    case TimeOid:
        return FieldKind::Time;
    case TimestampOid:
    case TimestamptzOid:
        return FieldKind::DateTime;
    case ByteaOid:
        return FieldKind::Binary;
    case TextOid:
    case VarcharOid:
    case BpcharOid:
    case NameOid:
    case CharOid:
    case JsonOid:
    case JsonbOid:
    case UuidOid:
    default:
        return FieldKind::Text;
    }
}

void pgParseCell(Cell &cell, FieldKind kind, std::string_view value, std::string &scratch)
{
    cell.isNull = false;
    cell.kind = kind;
    if (!parseValue(cell, kind, value, scratch)) {
        // A value outside the kind's range keeps the server's own words.
        cell = Cell{};
        cell.isNull = false;
        cell.kind = FieldKind::Text;
        cell.bytes = value;
    }
}
