// Binary COPY rows and values. The layouts are the server's send functions':
// integers big-endian, date as days and timestamp as microseconds from
// 2000-01-01, numeric as base-10000 digits.
#include "query/postgres/pgcopybinary.h"

#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"
#include "query/valuetext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The 11 bytes every binary COPY stream opens with; kSignatureLength counts them without the
// array's terminating null.
constexpr char kSignature[] = "PGCOPY\n\377\r\n";
constexpr std::size_t kSignatureLength = 11;
constexpr int kEpochJulianDay = 2451545; // 2000-01-01
constexpr std::int64_t kMicrosPerDay = 86400000000LL;
// The server's range of dates and timestamps: 4713 BC to 5874897 AD and to
// 294277 AD, counted from 2000-01-01.
constexpr std::int32_t kFirstDay = -kEpochJulianDay;
constexpr std::int32_t kLastDay = 2147483494 - kEpochJulianDay;
constexpr std::int64_t kFirstMicros = -211813488000000000LL;
// The end is exclusive: decodeTimestamp accepts kFirstMicros itself but refuses kEndMicros and
// beyond.
constexpr std::int64_t kEndMicros = 9223371331200000000LL;

// Folds the first `length` bytes, most significant first: bytes 01 02 give 258. The cast to
// unsigned char keeps bytes of 0x80 and above from sign-extending.
std::uint64_t bigEndian(const char *bytes, int length)
{
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::int16_t read16(const char *bytes)
{
    // Narrowing to the signed type wraps, so bytes FF FE read as -2.
    return static_cast<std::int16_t>(bigEndian(bytes, 2));
}
std::int32_t read32(const char *bytes)
{
    return static_cast<std::int32_t>(bigEndian(bytes, 4));
}
std::int64_t read64(const char *bytes)
{
    return static_cast<std::int64_t>(bigEndian(bytes, 8));
}

// The server's own conversion from a Julian day number to a calendar date;
// years before 1 AD come out as 0, -1, ...
void julianToDate(int julianDay, DateTimeParts &when)
{
    // Traced for 2451545: julian becomes 2483700, exactly 1700 four-year cycles, so y is 0 and the
    // day within the cycle is 429, giving year 2000, month (14+10)%12+1 = 1 and day 429-428 = 1.
    // Callers pass no day below 0, so the unsigned sum does not wrap.
    unsigned int julian = static_cast<unsigned int>(julianDay) + 32044;
    unsigned int quad = julian / 146097;
    const unsigned int extra = (julian - quad * 146097) * 4 + 3;
    julian += 60 + quad * 3 + extra / 146097;
    quad = julian / 1461;
    julian -= quad * 1461;
    int y = static_cast<int>(julian * 4 / 1461);
    julian = ((y != 0) ? ((julian + 305) % 365) : ((julian + 306) % 366)) + 123;
    y += static_cast<int>(quad * 4);
    when.year = y - 4800;
    quad = julian * 2141 / 65536;
    when.day = static_cast<int>(julian - 7834 * quad / 256);
    when.month = static_cast<int>((quad + 10) % 12 + 1);
}

// "0044-03-15", and " 12:00:00.5" when `micros` is given: the ISO text of a
// BC date, which no Date or DateTime cell holds.
void writeBcText(Cell &cell, const DateTimeParts &when, const std::int64_t *micros,
                 std::string &scratch)
{
    DateTimeParts bc = when;
    // Year 0 becomes 1 BC and year -1 becomes 2 BC.
    bc.year = 1 - when.year; // year 0 is 1 BC
    scratch.clear();
    appendIsoDateTime(scratch, bc, micros != nullptr);
    // Trailing zeros of the fraction are dropped: 12:00:00.5 gives fraction 500000, cut to 5 of
    // width 1, so ".5".
    if (std::int64_t fraction = micros ? *micros % 1000000 : 0; fraction != 0) {
        int width = 6;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        scratch += '.';
        appendZeroPadded(scratch, static_cast<unsigned long long>(fraction), width);
    }
    scratch += " BC";
    // Cell{} resets every field to its default, the kind set earlier included, before the text is
    // set.
    cell = Cell{};
    cell.isNull = false;
    cell.bytes = scratch;
}

void setText(Cell &cell, std::string_view text)
{
    cell = Cell{};
    cell.isNull = false;
    cell.bytes = text;
}

bool decodeDate(Cell &cell, std::int32_t days, std::string &scratch)
{
    // The extreme int32 values stand for the server's infinite dates and are kept as its words.
    if (days == std::numeric_limits<std::int32_t>::max()) {
        setText(cell, "infinity");
        return true;
    }
    if (days == std::numeric_limits<std::int32_t>::min()) {
        setText(cell, "-infinity");
        return true;
    }
    if (days < kFirstDay || days > kLastDay)
        return false;
    julianToDate(days + kEpochJulianDay, cell.when);
    // A year of 0 or less is BC, which a Date cell cannot hold, so the cell becomes text.
    if (cell.when.year <= 0)
        writeBcText(cell, cell.when, nullptr, scratch);
    return true;
}

void splitTimeOfDay(std::int64_t micros, DateTimeParts &when)
{
    // Callers pass 0 to one day of microseconds: 45296000001 gives 12:34:56.000001.
    const std::int64_t seconds = micros / 1000000;
    when.hour = int(seconds / 3600);
    when.minute = int(seconds / 60 % 60);
    when.second = int(seconds % 60);
    when.microsecond = int(micros % 1000000);
}

bool decodeTimestamp(Cell &cell, std::int64_t micros, std::string &scratch)
{
    if (micros == std::numeric_limits<std::int64_t>::max()) {
        setText(cell, "infinity");
        return true;
    }
    if (micros == std::numeric_limits<std::int64_t>::min()) {
        setText(cell, "-infinity");
        return true;
    }
    if (micros < kFirstMicros || micros >= kEndMicros)
        return false;
    // C++ division truncates toward zero, so -1 µs first gives day 0 and time -1; the step below
    // moves it to day -1 at 86399999999, that is 1999-12-31 23:59:59.999999.
    std::int64_t days = micros / kMicrosPerDay;
    std::int64_t timeOfDay = micros % kMicrosPerDay;
    if (timeOfDay < 0) {
        timeOfDay += kMicrosPerDay;
        --days;
    }
    julianToDate(int(days + kEpochJulianDay), cell.when);
    splitTimeOfDay(timeOfDay, cell.when);
    if (cell.when.year <= 0)
        writeBcText(cell, cell.when, &timeOfDay, scratch);
    return true;
}

// The numeric's text as the server prints it: every digit of its scale.
bool decodeNumeric(Cell &cell, std::string_view value, std::string &scratch)
{
    // The header is four 16-bit fields (digit count, weight, sign, scale), then the digits as
    // 16-bit base-10000 groups.
    if (value.size() < 8)
        return false;
    const int digitCount = read16(value.data());
    const int weight = read16(value.data() + 2);
    const unsigned sign = static_cast<std::uint16_t>(read16(value.data() + 4));
    const int scale = read16(value.data() + 6);
    // The length must match the digit count exactly.
    if (digitCount < 0 || scale < 0 || value.size() != 8 + std::size_t(digitCount) * 2)
        return false;
    switch (sign) {
    case 0xC000:
        setText(cell, "NaN");
        return true;
    case 0xD000:
        setText(cell, "Infinity");
        return true;
    case 0xF000:
        setText(cell, "-Infinity");
        return true;
    case 0x0000:
    case 0x4000:
        break;
    default:
        return false;
    }
    // Groups outside those sent read as 0, which fills the zero groups the server leaves out on
    // either side.
    auto digit = [&](int index) {
        return index >= 0 && index < digitCount ? read16(value.data() + 8 + index * 2) : 0;
    };
    scratch.clear();
    if (sign == 0x4000)
        scratch += '-';
    // weight is the index of the group holding the units; below 0 the value is under 1, so its
    // integer part is "0".
    if (weight < 0) {
        scratch += '0';
    } else {
        for (int index = 0; index <= weight; ++index) {
            const int group = digit(index);
            if (group < 0 || group > 9999)
                return false;
            // The first group is unpadded and later ones padded to 4 digits: groups 1 and 5 with
            // weight 1 give "10005".
            appendZeroPadded(scratch, group, index == 0 ? 1 : 4);
        }
    }
    if (scale > 0) {
        scratch += '.';
        const std::size_t point = scratch.size();
        // Whole groups are appended until scale digits stand after the point, then the extra
        // digits are cut: groups 12 and 3400, weight 0 and scale 2 give "12.34".
        for (int index = weight + 1; scratch.size() < point + std::size_t(scale); ++index) {
            const int group = digit(index);
            if (group < 0 || group > 9999)
                return false;
            appendZeroPadded(scratch, group, 4);
        }
        scratch.resize(point + std::size_t(scale));
    }
    cell.bytes = scratch;
    return true;
}

bool decode(Cell &cell, unsigned int typeOid, std::string_view value, std::string &scratch)
{
    const char *bytes = value.data();
    const std::size_t size = value.size();
    switch (typeOid) {
    case Int2Oid:
        if (size != 2)
            return false;
        cell.integer = read16(bytes);
        return true;
    case Int4Oid:
        if (size != 4)
            return false;
        cell.integer = read32(bytes);
        return true;
    case OidOid:
        if (size != 4)
            return false;
        // An OID is unsigned, so it is read without the signed cast and 4294967295 stays positive.
        cell.integer = std::int64_t(bigEndian(bytes, 4));
        return true;
    case Int8Oid:
        if (size != 8)
            return false;
        cell.integer = read64(bytes);
        return true;
    case Float8Oid: {
        if (size != 8)
            return false;
        const std::uint64_t bits = bigEndian(bytes, 8);
        std::memcpy(&cell.real, &bits, sizeof cell.real);
        // NaNs with other payloads all become the one quiet NaN.
        if (std::isnan(cell.real)) // the server writes every NaN as "NaN"
            cell.real = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    case BoolOid:
        if (size != 1)
            return false;
        // Any nonzero byte reads as true.
        cell.integer = bytes[0] ? 1 : 0;
        return true;
    case DateOid:
        return size == 4 && decodeDate(cell, read32(bytes), scratch);
    case TimeOid: {
        // A value of the wrong size becomes -1, which the range check refuses.
        const std::int64_t micros = size == 8 ? read64(bytes) : -1;
        if (micros < 0 || micros > kMicrosPerDay)
            return false;
        if (micros == kMicrosPerDay) { // the end of a day keeps the server's words, as in text
            setText(cell, "24:00:00");
            return true;
        }
        splitTimeOfDay(micros, cell.when);
        return true;
    }
    case TimestampOid:
        return size == 8 && decodeTimestamp(cell, read64(bytes), scratch);
    case NumericOid:
        return decodeNumeric(cell, value, scratch);
    default: // bytea, text and its kin: the bytes themselves
        cell.bytes = value;
        return true;
    }
}

} // namespace

// The types decode() reads on their own, and text types that its default case takes as raw bytes;
// for any other type this is false.
bool pgBinaryCopyReads(unsigned int typeOid)
{
    switch (typeOid) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
    case Float8Oid:
    case BoolOid:
    case DateOid:
    case TimeOid:
    case TimestampOid:
    case NumericOid:
    case ByteaOid:
    case TextOid:
    case VarcharOid:
    case BpcharOid:
    case NameOid:
        return true;
    default:
        return false;
    }
}

bool takePgBinaryCopyHeader(std::string_view &data)
{
    // The layout is the signature, a 32-bit flags field that is not read, a 32-bit extension
    // length and the extension bytes, all skipped; `data` changes only on success.
    if (data.size() < kSignatureLength + 8 ||
        std::memcmp(data.data(), kSignature, kSignatureLength) != 0)
        return false;
    const std::int32_t extension = read32(data.data() + kSignatureLength + 4);
    if (extension < 0 || data.size() < kSignatureLength + 8 + std::size_t(extension))
        return false;
    data.remove_prefix(kSignatureLength + 8 + std::size_t(extension));
    return true;
}

int takePgBinaryRow(std::string_view &data, int fields, std::vector<std::string_view> &values)
{
    // Returns 1 with one view per field, 0 at the trailer's count of -1, and -1 on a short or
    // mismatched row, by then with `data` partly consumed.
    values.clear();
    if (data.size() < 2)
        return -1;
    const int count = read16(data.data());
    data.remove_prefix(2);
    if (count == -1)
        return 0;
    if (count != fields)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (data.size() < 4)
            return -1;
        const std::int32_t length = read32(data.data());
        data.remove_prefix(4);
        if (length == -1) {
            // A default string_view, whose data() is null, stands for NULL.
            values.emplace_back();
            continue;
        }
        if (length < 0 || std::size_t(length) > data.size())
            return -1;
        // A zero-length value still points somewhere: it is not NULL.
        values.emplace_back(data.data(), std::size_t(length));
        data.remove_prefix(std::size_t(length));
    }
    return 1;
}

void pgDecodeBinaryCell(Cell &cell, unsigned int typeOid, std::string_view value,
                        std::string &scratch)
{
    // The kind comes from the type before decoding; a value that decodes to text resets the cell,
    // this kind included.
    cell.isNull = false;
    cell.kind = pgFieldKind(typeOid);
    if (!decode(cell, typeOid, value, scratch))
        throw QueryError("The database server sent a value that cannot be read");
}
