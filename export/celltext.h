// A cell's text: the fixed conversion of a value into the text the
// JavaScript file and the data grid show (its escaping for a JavaScript
// string literal is export/jsescape.h).
//
// The regional parts (decimal separator, short date, long time) come from a
// CellFormat built once from a QLocale, so formatting a cell allocates
// nothing once the caller's buffer has grown.
#pragma once

#include "base/cell.h"

#include <string>
#include <vector>

class QLocale;
class QString;

class CellFormat
{
public:
    // The settings of `locale`; the C locale stands for "no regional settings"
    // and gives month/day/two-digit year, h:mm:ss AM/PM and '.' in numbers.
    explicit CellFormat(const QLocale &locale);
    // Dates and times (their layout, day and month names, AM/PM) as
    // `timeLocale` writes them, the decimal separator as `numericLocale` does.
    CellFormat(const QLocale &timeLocale, const QLocale &numericLocale);
    // The user's regional settings: dates and times from LC_TIME, numbers
    // from LC_NUMERIC, each overridden by LC_ALL and defaulting to LANG.
    static CellFormat system();
    // No regional settings at all: numbers with '.', dates, times and
    // timestamps in ISO 8601 ("2024-03-05", "14:07:09", "2024-03-05T14:07:09";
    // a timestamp keeps its time at midnight). The engines give whole seconds,
    // so no fraction is written.
    static CellFormat iso();

    // Appends the text of `cell` (empty for null) to `out`.
    void append(std::string &out, const Cell &cell) const;

    // True when numbers written with this format never need an escape inside
    // a JavaScript string literal.
    bool decimalSeparatorIsPlain() const { return m_plainDecimal; }

private:
    struct DateToken
    {
        enum Kind
        {
            Literal,
            Day,
            Day2,
            DayName,
            DayNameLong,
            Month,
            Month2,
            MonthName,
            MonthNameLong,
            Year2,
            Year4,
            YearIso // four digits, beyond 9999 '+' and at least six (as JavaScript reads them)
        } kind;
        std::string literal;
    };

    void appendFloat(std::string &out, double value) const;
    void appendDecimal(std::string &out, std::string_view digits) const;
    void appendDate(std::string &out, const DateTimeParts &when) const;
    void appendTime(std::string &out, const DateTimeParts &when) const;
    void compileDate(const QString &pattern);

    std::string m_decimal;
    bool m_plainDecimal = true;
    std::vector<DateToken> m_date;
    bool m_hourLeadingZero = false;
    bool m_twelveHour = false;
    bool m_markerFirst = false;
    std::string m_am, m_pm;
    char m_timestampSeparator = ' '; // between a timestamp's date and time
    bool m_timeAtMidnight = false;   // a timestamp at 00:00:00 still writes its time
    bool m_fraction = false;         // a fraction of a second is written
    std::string m_dayNames[7], m_dayNamesLong[7], m_monthNames[12], m_monthNamesLong[12];
};
