// Reading and writing the fixed-layout text in which the engines give values:
// runs of digits, hexadecimal, whole numbers, zero-padded fields and ISO dates.
#pragma once

#include "base/cell.h"

#include <charconv>
#include <string>
#include <string_view>

// Reads exactly `digits` decimal digits from the front of `text` into `out`
// and moves past them; false (text as it was or partly read) otherwise.
bool readDigits(std::string_view &text, std::size_t digits, int &out);

// Moves past `c` at the front of `text`; false when another character stands there.
bool skipChar(std::string_view &text, char c);

// The value of one hexadecimal digit, or -1 when `c` is none.
int hexDigitValue(char c);

// "-123", "12.50", ".5": a plain decimal number, with no '+' and no exponent.
bool isPlainDecimal(std::string_view text);

// Reads the whole of `text` as one number (std::from_chars' syntax); false
// when anything is left over or it does not fit.
template <typename Number> bool readWholeNumber(std::string_view text, Number &out)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// Appends `value` with leading zeros to at least `width` digits ("0044").
void appendZeroPadded(std::string &out, unsigned long long value, int width);

// Appends "YYYY-MM-DD", and " HH:MM:SS" when `withTime`: the ISO text the
// servers give for a value that no date cell holds. `year` stands as given.
void appendIsoDateTime(std::string &out, const DateTimeParts &when, bool withTime);
