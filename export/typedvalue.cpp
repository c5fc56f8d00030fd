// Values as the typed formats write them.
#include "export/typedvalue.h"

#include "export/sink.h"
#include "base/utf8.h"
#include "query/cursor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_set>

namespace typed {

namespace {

// Every number from 0 to 99 as two characters in a row, so the pair for `value` starts at index 2
// * value; for 7 that is "07" at offsets 14 and 15.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Two digits for 0..99; any other value with all its digits (a part of a
// date no calendar has still reads as the engine gave it).
char *putTwoDigits(char *at, int value)
{
    if (value >= 0 && value <= 99) {
        std::memcpy(at, kDigitPairs + 2 * value, 2);
        return at + 2;
    }
    // Outside 0..99 the whole number is written, its sign included; twelve bytes is room for the
    // text of any int.
    return std::to_chars(at, at + 12, value).ptr;
}

// Four digits; beyond them a sign and at least six, ISO 8601's expanded
// form as JavaScript's Date reads it ("+275760-09-13", "-000044-03-15").
char *putYear(char *at, int year)
{
    if (year >= 0 && year <= 9999) {
        // A year from 0 to 9999 is written as two pairs, so it always has four digits: 2024 gives
        // "20" then "24", and 44 gives "00" then "44".
        at = putTwoDigits(at, year / 100);
        return putTwoDigits(at, year % 100);
    }
    *at++ = year < 0 ? '-' : '+';
    // Widened before it is negated, so the smallest int still has a magnitude that fits.
    const auto magnitude = year < 0 ? -static_cast<long long>(year) : year;
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    // Zeros make up the difference to six digits: -44 has two digits, so four zeros follow the
    // sign, giving "-000044".
    for (auto pad = 6 - (end - digits); pad > 0; --pad)
        *at++ = '0';
    std::memcpy(at, digits, static_cast<std::size_t>(end - digits));
    return at + (end - digits);
}

} // namespace

std::string wellFormed(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // ASCII bytes are copied one at a time and a longer valid sequence is copied whole. An
    // ill-formed run becomes one U+FFFD, and the loop skips as many bytes as utf8::illFormedLength
    // reports.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += text[i++];
        } else if (std::size_t length = utf8::sequenceLength(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append(utf8::kReplacement);
            i += utf8::illFormedLength(text, i);
        }
    }
    return out;
}

std::vector<std::string> distinctFieldNames(const Cursor &cursor)
{
    const int fields = cursor.fieldCount();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(fields));
    for (int i = 0; i < fields; ++i)
        names.push_back(wellFormed(cursor.fieldName(i)));
    // Every name some field has, and every name given so far.
    const std::unordered_set<std::string> original(names.begin(), names.end());
    std::unordered_set<std::string> given;
    for (std::string &name : names) {
        // The first field with a name keeps it; only later fields with the same name are renamed.
        if (given.insert(name).second)
            continue;
        // Suffixes are counted from 2 for each repeated name. A candidate is skipped when some
        // field already has it or an earlier rename took it: for (a, a, a_2), the second a tries
        // a_2, an original name, and so takes a_3.
        for (int n = 2;; ++n) {
            std::string candidate = name + '_' + std::to_string(n);
            if (!original.contains(candidate) && given.insert(candidate).second) {
                name = std::move(candidate);
                break;
            }
        }
    }
    return names;
}

char *putInteger(char *at, std::int64_t value)
{
    // The 24-byte bound covers the longest int64, "-9223372036854775808", which has 20 characters.
    return std::to_chars(at, at + 24, value).ptr;
}

char *putUnsigned(char *at, std::uint64_t value)
{
    return std::to_chars(at, at + 24, value).ptr;
}

char *putDouble(char *at, double value)
{
    // The shortest form of std::to_chars: the fewest significant digits
    // that read back as `value`, in fixed or scientific notation, whichever
    // is shorter ("100", "1e+21", "5e-324"). JSON's grammar takes both.
    return std::to_chars(at, at + 32, value).ptr;
}

char *putDate(char *at, const DateTimeParts &when)
{
    at = putYear(at, when.year);
    *at++ = '-';
    at = putTwoDigits(at, when.month);
    *at++ = '-';
    return putTwoDigits(at, when.day);
}

char *putTime(char *at, const DateTimeParts &when)
{
    at = putTwoDigits(at, when.hour);
    *at++ = ':';
    at = putTwoDigits(at, when.minute);
    *at++ = ':';
    at = putTwoDigits(at, when.second);
    // A zero or negative microsecond count writes no fraction at all.
    if (when.microsecond <= 0)
        return at;
    // ".5" for 500000 millionths: the digits a reader needs, no trailing zeros.
    *at++ = '.';
    int fraction = when.microsecond;
    int digits = 6;
    // Trailing zeros are stripped while counting down from six digits. For 500000 this leaves 5
    // with one digit, giving ".5". For 120 it leaves 12 with five digits, which the loop below
    // writes right to left as ".00012".
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    for (int i = digits - 1; i >= 0; --i, fraction /= 10)
        at[i] = static_cast<char>('0' + fraction % 10);
    return at + digits;
}

char *putDateTime(char *at, const DateTimeParts &when)
{
    at = putDate(at, when);
    *at++ = 'T';
    return putTime(at, when);
}

void appendDecimal(OutputBuffer &out, std::string_view digits)
{
    // Without a point, the whole text is the integer part and the fraction stays empty.
    std::string_view whole = digits, fraction;
    if (const auto point = digits.find('.'); point != std::string_view::npos) {
        whole = digits.substr(0, point);
        fraction = digits.substr(point + 1);
    }
    const bool negative = !whole.empty() && whole.front() == '-';
    if (negative || (!whole.empty() && whole.front() == '+'))
        whole.remove_prefix(1);
    // Leading zeros are dropped except the last one, so "0012" becomes "12" and "000" becomes "0".
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    // The sign is dropped when every digit is zero, so "-0.00" is written as "0.00".
    const bool zero = whole.find_first_not_of('0') == std::string_view::npos &&
                      fraction.find_first_not_of('0') == std::string_view::npos;
    if (negative && !zero)
        out.put('-');
    // An empty integer part, as in ".5", is written as "0", giving "0.5".
    out.append(whole.empty() ? std::string_view("0") : whole);
    if (!fraction.empty()) {
        out.put('.');
        out.append(fraction);
    }
}

void appendBase64(OutputBuffer &out, std::string_view bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t left = bytes.size();
    // Whole groups of three bytes, in runs that fit the buffer's room.
    const std::size_t runGroups = std::max<std::size_t>(1, out.capacity() / 8);
    while (left >= 3) {
        const std::size_t groups = std::min(left / 3, runGroups);
        char *at = out.reserve(groups * 4);
        for (std::size_t g = 0; g < groups; ++g, data += 3) {
            const std::uint32_t v =
                std::uint32_t(data[0]) << 16 | std::uint32_t(data[1]) << 8 | data[2];
            at[0] = kAlphabet[v >> 18];
            at[1] = kAlphabet[(v >> 12) & 63];
            at[2] = kAlphabet[(v >> 6) & 63];
            at[3] = kAlphabet[v & 63];
            at += 4;
        }
        out.commit(at);
        left -= groups * 3;
    }
    if (left == 0)
        return;
    char *at = out.reserve(4);
    // The one or two bytes left fill the top of a 24-bit group, with the missing bytes taken as
    // zero. A single byte yields two characters and "==", and two bytes yield three characters and
    // "=".
    const std::uint32_t v = std::uint32_t(data[0]) << 16 | (left == 2 ? data[1] << 8 : 0);
    at[0] = kAlphabet[v >> 18];
    at[1] = kAlphabet[(v >> 12) & 63];
    at[2] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    at[3] = '=';
    out.commit(at + 4);
}

} // namespace typed
