// ASCII letters and blanks, whatever the locale: the words of SQL, of
// connection strings and of addresses are ASCII, and a locale's rules (a
// Turkish dotless i) must not change how they read.
#pragma once

#include <algorithm>
#include <string_view>

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// The C locale's white space: space, tab, and the line and page breaks.
constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
