// Text between UTF-8, which the rest of the program speaks, and the UTF-16
// that ODBC's wide functions and SQL_C_WCHAR cells use (unixODBC's SQLWCHAR
// is two bytes).
#pragma once

#include <string>
#include <string_view>

// `text` in UTF-16; a byte that starts no valid UTF-8 sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

// Appends `units` UTF-16 code units to `out` as UTF-8; a lone surrogate
// becomes U+FFFD. Reuses `out`'s capacity: a cell's text costs no allocation
// once its buffer has grown to the column's longest value.
void appendUtf8(std::string &out, const char16_t *text, std::size_t units);

inline std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    appendUtf8(out, text.data(), text.size());
    return out;
}
