// ISO 8601 dates and times. Strict enough that ordinary text is never taken
// for a date: every digit, separator and range is checked.
#include "query/sqlite/isodatetime.h"

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The rest after a time: nothing, fraction of a second (only after the
// seconds; its first six digits kept in `microsecond`), and/or a zone of at
// most 14 hours.
bool timeSuffix(std::string_view rest, bool hasSeconds, int &microsecond)
{
    std::size_t i = 0;
    microsecond = 0;
    if (hasSeconds && i < rest.size() && rest[i] == '.') {
        ++i;
        std::size_t start = i;
        int scale = 100000;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            microsecond += (rest[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start)
            return false;
    }
    if (i == rest.size())
        return true;
    if (rest[i] == 'Z' || rest[i] == 'z')
        return i + 1 == rest.size();
    if (rest[i] != '+' && rest[i] != '-')
        return false;
    int hours = 0, minutes = 0;
    if (!digits(rest, i + 1, 2, hours) || hours > 14)
        return false;
    std::size_t end = i + 3;
    if (end == rest.size())
        return true;
    if (rest[end] == ':')
        ++end;
    return digits(rest, end, 2, minutes) && end + 2 == rest.size() && minutes < 60;
}

} // namespace

bool parseIsoTime(std::string_view text, DateTimeParts &when)
{
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    if (!digits(text, 0, 2, hour) || text.size() < 5 || text[2] != ':' ||
        !digits(text, 3, 2, minute))
        return false;
    std::size_t end = 5;
    const bool hasSeconds = end < text.size() && text[end] == ':';
    if (hasSeconds) {
        if (!digits(text, 6, 2, second))
            return false;
        end = 8;
    }
    // A leap second (60) cannot be written in any time layout: such text stays text.
    if (hour > 23 || minute > 59 || second > 59 ||
        !timeSuffix(text.substr(end), hasSeconds, microsecond))
        return false;
    when.hour = hour;
    when.minute = minute;
    when.second = second;
    when.microsecond = microsecond;
    return true;
}

bool parseIsoDateTime(std::string_view text, DateTimeParts &when, bool &hasTime)
{
    int year = 0, month = 0, day = 0;
    if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    DateTimeParts parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    hasTime = false;
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || !parseIsoTime(text.substr(11), parts))
            return false;
        hasTime = true;
    }
    when = parts;
    return true;
}
