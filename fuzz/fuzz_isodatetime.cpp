// The ISO date and time reader. Oracle: what it accepts is in range, and
// written back in the strict form it reads the same parts again.
#include "query/sqlite/isodatetime.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool sameParts(const DateTimeParts &a, const DateTimeParts &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.microsecond == b.microsecond;
}

void checkTime(const DateTimeParts &when)
{
    if (when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 || when.second < 0 ||
        when.second > 59 || when.microsecond < 0 || when.microsecond > 999999)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    DateTimeParts when;
    bool hasTime = false;
    if (parseIsoDateTime(text, when, hasTime)) {
        if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > 31)
            std::abort();
        checkTime(when);
        char again[64];
        const int length =
            std::snprintf(again, sizeof again, "%04d-%02d-%02d %02d:%02d:%02d.%06d", when.year,
                          when.month, when.day, when.hour, when.minute, when.second,
                          when.microsecond);
        DateTimeParts back;
        bool backHasTime = false;
        if (!parseIsoDateTime(std::string_view(again, length), back, backHasTime) ||
            !sameParts(when, back))
            std::abort();
    }
    DateTimeParts time;
    if (parseIsoTime(text, time)) {
        checkTime(time);
        if (text.size() >= 6 && text[5] == '.')
            std::abort(); // a fraction belongs to the seconds, never to the minutes
    }
    return 0;
}
