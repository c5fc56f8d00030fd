// Cell text: one fixed conversion per kind of value.
//
// Numbers ignore every display setting. Floating point follows the general
// format of 15 significant digits, rounded half up, with fixed notation for
// decimal exponents -3..15 and scientific notation outside. Dates and times
// take the decimal separator, short date and time layout of the locale that
// the CellFormat was built from.
#include "export/celltext.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

void appendTwoDigits(std::string &out, int value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// Decimal digits of a signed or unsigned integer, a minus sign first.
template <typename Integer> void appendInteger(std::string &out, Integer value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// The first 15 significant digits of |value| rounded half up, and the decimal
// exponent E with |value| = 0.d1d2...d15 x 10^E. Trailing zeros are removed
// from `digits`; returns their count.
int roundedDigits(double value, char (&digits)[16], int &exponent)
{
    // Most stored numbers (prices, measures) are a whole number m of at most
    // 15 digits over a small power of ten k, and m / 10^k gives back the
    // same double. Then m's digits are the rounding too: the exact value lies
    // within half a unit in the last place of m / 10^k, far less than half a
    // step of the 15-digit grid, on which m / 10^k lies. (Subnormal numbers
    // carry fewer bits, so the argument does not hold for them.) Finding m
    // costs a few multiplications; the 17-digit conversion below is slow.
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (value >= std::numeric_limits<double>::min() && value < 1e15) {
        for (int k = 0; k < 9; ++k) {
            const double scaled = value * kPowers[k];
            if (scaled >= 1e15)
                break;
            const auto whole = static_cast<long long>(scaled + 0.5);
            if (whole >= 1000000000000000LL) // rounded up to 16 digits
                break;
            if (whole == 0 || static_cast<double>(whole) / kPowers[k] != value)
                continue;
            auto end = std::to_chars(digits, digits + 16, whole).ptr;
            int count = static_cast<int>(end - digits);
            exponent = count - k;
            while (count > 1 && digits[count - 1] == '0')
                --count;
            digits[count] = '\0';
            return count;
        }
    }
    // Seventeen digits, correctly rounded, settle the sixteenth digit except
    // when they end in "50": that may be a rounded-up 4999..., so the exact
    // expansion (which glibc prints for any precision) decides.
    char text[800];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16);
    *result.ptr = '\0';
    const bool exact = text[16] == '5' && text[17] == '0';
    if (exact)
        std::snprintf(text, sizeof text, "%.760e", value);
    // text: "d.ddd...e+15": the exponent follows the mantissa's digits.
    const char *e = text + (exact ? 762 : 18);
    int exp10 = 0;
    for (const char *p = e + 2; *p >= '0' && *p <= '9'; ++p)
        exp10 = exp10 * 10 + (*p - '0');
    if (e[1] == '-')
        exp10 = -exp10;
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 14);
    bool roundUp = text[16] >= '5';
    if (roundUp) {
        int i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++exp10;
        }
    }
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    digits[count] = '\0';
    exponent = exp10 + 1;
    return count;
}

// ".5" for 500000 millionths: the digits a reader needs, no trailing zeros.
void appendFraction(std::string &out, int microsecond)
{
    char digits[7] = {'.', '0', '0', '0', '0', '0', '0'};
    int length = 0;
    for (int i = 6; i >= 1; --i, microsecond /= 10) {
        digits[i] = static_cast<char>('0' + microsecond % 10);
        if (length == 0 && digits[i] != '0')
            length = i + 1;
    }
    out.append(digits, static_cast<std::size_t>(length));
}

} // namespace

CellFormat::CellFormat(const QLocale &locale) : CellFormat(locale, locale) {}

CellFormat::CellFormat(const QLocale &timeLocale, const QLocale &numericLocale)
{
    m_decimal = numericLocale.language() == QLocale::C ? "." : utf8(numericLocale.decimalPoint());
    for (char c : m_decimal) {
        auto byte = static_cast<unsigned char>(c);
        // Non-ASCII separators are left to the escaper, which knows U+2028.
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\')
            m_plainDecimal = false;
    }
    const QLocale &locale = timeLocale;
    const bool noRegionalSettings = locale.language() == QLocale::C;
    QString datePattern =
        noRegionalSettings ? QStringLiteral("M/d/yy") : locale.dateFormat(QLocale::ShortFormat);
    QString timePattern =
        noRegionalSettings ? QStringLiteral("h:mm:ss AP") : locale.timeFormat(QLocale::ShortFormat);
    QLocale names = noRegionalSettings ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    for (int i = 0; i < 7; ++i) {
        m_dayNames[i] = utf8(names.dayName(i + 1, QLocale::ShortFormat));
        m_dayNamesLong[i] = utf8(names.dayName(i + 1, QLocale::LongFormat));
    }
    for (int i = 0; i < 12; ++i) {
        m_monthNames[i] = utf8(names.monthName(i + 1, QLocale::ShortFormat));
        m_monthNamesLong[i] = utf8(names.monthName(i + 1, QLocale::LongFormat));
    }
    m_am = noRegionalSettings ? "AM" : utf8(locale.amText());
    m_pm = noRegionalSettings ? "PM" : utf8(locale.pmText());

    compileDate(datePattern);

    // The long time layout is built from three settings, not from the
    // locale's own pattern: leading zero of the hour, 12-hour clock, and
    // where the AM/PM marker stands.
    m_hourLeadingZero =
        timePattern.contains(QStringLiteral("hh")) || timePattern.contains(QStringLiteral("HH"));
    qsizetype marker = timePattern.indexOf(u'a', 0, Qt::CaseInsensitive);
    m_twelveHour = marker >= 0;
    qsizetype hour = timePattern.indexOf(u'h', 0, Qt::CaseInsensitive);
    m_markerFirst = m_twelveHour && hour >= 0 && marker < hour;
}

namespace {

// The locale of one category, in the order POSIX gives: LC_ALL, then the
// category's own variable, then LANG, each only when set and not empty;
// none of them is the C locale. (QLocale::system() takes its language from
// LC_ALL, LC_MESSAGES and LANG alone, so "LANG=C LC_TIME=de_DE.UTF-8" would
// read as C.) Qt's own data gives the settings, so a locale need not be
// generated on the system to be followed.
QLocale categoryLocale(const char *category)
{
    for (const char *variable : {"LC_ALL", category, "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return QLocale(QString::fromLocal8Bit(value));
    }
    return QLocale::c();
}

} // namespace

CellFormat CellFormat::system()
{
    return CellFormat(categoryLocale("LC_TIME"), categoryLocale("LC_NUMERIC"));
}

CellFormat CellFormat::iso()
{
    CellFormat format(QLocale::c());
    format.compileDate(QStringLiteral("yyyy-MM-dd"));
    format.m_date.front().kind = DateToken::YearIso;
    format.m_hourLeadingZero = true;
    format.m_twelveHour = false;
    format.m_markerFirst = false;
    format.m_timestampSeparator = 'T';
    format.m_timeAtMidnight = true;
    format.m_fraction = true;
    return format;
}

// The date pattern, compiled once into tokens.
void CellFormat::compileDate(const QString &pattern)
{
    m_date.clear();
    for (qsizetype i = 0; i < pattern.size();) {
        QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == u'\'') {
            qsizetype end = pattern.indexOf(u'\'', i + 1);
            if (end < 0)
                end = pattern.size();
            QString literal = end == i + 1 ? QStringLiteral("'") : pattern.mid(i + 1, end - i - 1);
            m_date.push_back({DateToken::Literal, utf8(literal)});
            i = end + 1;
            continue;
        }
        DateToken::Kind kind = DateToken::Literal;
        if (c == u'd')
            kind = run == 1   ? DateToken::Day
                   : run == 2 ? DateToken::Day2
                   : run == 3 ? DateToken::DayName
                              : DateToken::DayNameLong;
        else if (c == u'M')
            kind = run == 1   ? DateToken::Month
                   : run == 2 ? DateToken::Month2
                   : run == 3 ? DateToken::MonthName
                              : DateToken::MonthNameLong;
        else if (c == u'y')
            kind = run >= 4 ? DateToken::Year4 : DateToken::Year2;
        if (kind == DateToken::Literal)
            m_date.push_back({kind, utf8(pattern.mid(i, run))});
        else
            m_date.push_back({kind, {}});
        i += run;
    }
}

void CellFormat::append(std::string &out, const Cell &cell) const
{
    if (cell.isNull)
        return;
    switch (cell.kind) {
    case FieldKind::Text: {
        std::string_view text = cell.bytes;
        if (auto nul = text.find('\0'); nul != std::string_view::npos)
            text = text.substr(0, nul);
        out.append(text);
        break;
    }
    case FieldKind::Memo:
    case FieldKind::Binary:
    case FieldKind::Variant:
        out.append(cell.bytes);
        break;
    case FieldKind::Integer:
        appendInteger(out, cell.integer);
        break;
    case FieldKind::Unsigned:
        appendInteger(out, cell.unsignedValue);
        break;
    case FieldKind::Float:
    case FieldKind::Money:
        appendFloat(out, cell.real);
        break;
    case FieldKind::Decimal:
        appendDecimal(out, cell.bytes);
        break;
    case FieldKind::Boolean:
        out.append(cell.integer != 0 ? "True" : "False");
        break;
    case FieldKind::Date:
        appendDate(out, cell.when);
        break;
    case FieldKind::Time:
        appendTime(out, cell.when);
        break;
    case FieldKind::DateTime:
        appendDate(out, cell.when);
        if (m_timeAtMidnight || cell.when.hour != 0 || cell.when.minute != 0 ||
            cell.when.second != 0) {
            out += m_timestampSeparator;
            appendTime(out, cell.when);
        }
        break;
    }
}

void CellFormat::appendFloat(std::string &out, double value) const
{
    if (std::isnan(value)) {
        out.append("NAN");
        return;
    }
    if (std::isinf(value)) {
        out.append("INF");
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    if (value < 0)
        out += '-';
    char digits[16];
    int exponent = 0;
    int count = roundedDigits(std::fabs(value), digits, exponent);
    std::string_view d(digits, count);
    if (exponent >= -3 && exponent <= 15) {
        if (exponent > 0) {
            int whole = exponent;
            out.append(d.substr(0, std::min<int>(whole, count)));
            for (int i = count; i < whole; ++i)
                out += '0';
            if (count > whole) {
                out.append(m_decimal);
                out.append(d.substr(whole));
            }
        } else {
            out += '0';
            out.append(m_decimal);
            out.append(static_cast<std::size_t>(-exponent), '0');
            out.append(d);
        }
        return;
    }
    out += d[0];
    if (count > 1) {
        out.append(m_decimal);
        out.append(d.substr(1));
    }
    out += 'E';
    appendInteger(out, exponent - 1);
}

void CellFormat::appendDecimal(std::string &out, std::string_view digits) const
{
    // Every digit is kept; only trailing zeros of the fraction and a bare
    // point go, and zero loses its sign.
    std::string_view whole = digits, fraction;
    if (auto point = digits.find('.'); point != std::string_view::npos) {
        whole = digits.substr(0, point);
        fraction = digits.substr(point + 1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
    }
    bool negative = !whole.empty() && whole.front() == '-';
    std::string_view magnitude = negative ? whole.substr(1) : whole;
    bool zero = fraction.empty() && magnitude.find_first_not_of('0') == std::string_view::npos;
    if (negative && !zero)
        out += '-';
    out.append(magnitude.empty() ? std::string_view("0") : magnitude);
    if (!fraction.empty()) {
        out.append(m_decimal);
        out.append(fraction);
    }
}

void CellFormat::appendDate(std::string &out, const DateTimeParts &when) const
{
    for (const DateToken &token : m_date) {
        switch (token.kind) {
        case DateToken::Literal:
            out.append(token.literal);
            break;
        case DateToken::Day:
            appendInteger(out, when.day);
            break;
        case DateToken::Day2:
            appendTwoDigits(out, when.day);
            break;
        case DateToken::DayName:
        case DateToken::DayNameLong: {
            // Day of the week by Sakamoto's method; 0 is Sunday, names start on Monday.
            static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
            int y = when.year - (when.month < 3);
            int month = std::clamp(when.month, 1, 12);
            int weekday =
                ((y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + when.day) % 7 + 7) % 7;
            int index = (weekday + 6) % 7;
            out.append(token.kind == DateToken::DayName ? m_dayNames[index]
                                                        : m_dayNamesLong[index]);
            break;
        }
        case DateToken::Month:
            appendInteger(out, when.month);
            break;
        case DateToken::Month2:
            appendTwoDigits(out, when.month);
            break;
        case DateToken::MonthName:
        case DateToken::MonthNameLong: {
            int index = std::clamp(when.month, 1, 12) - 1;
            out.append(token.kind == DateToken::MonthName ? m_monthNames[index]
                                                          : m_monthNamesLong[index]);
            break;
        }
        case DateToken::Year2:
            appendTwoDigits(out, (when.year % 100 + 100) % 100);
            break;
        case DateToken::Year4:
            if (when.year >= 0 && when.year < 1000)
                out.append(when.year < 10 ? "000" : when.year < 100 ? "00" : "0");
            appendInteger(out, when.year);
            break;
        case DateToken::YearIso:
            if (when.year > 9999) {
                out += '+';
                if (when.year < 100000)
                    out += '0';
            } else if (when.year >= 0 && when.year < 1000) {
                out.append(when.year < 10 ? "000" : when.year < 100 ? "00" : "0");
            }
            appendInteger(out, when.year);
            break;
        }
    }
}

void CellFormat::appendTime(std::string &out, const DateTimeParts &when) const
{
    int hour = when.hour;
    const std::string *marker = nullptr;
    if (m_twelveHour) {
        marker = hour < 12 ? &m_am : &m_pm;
        hour %= 12;
        if (hour == 0)
            hour = 12;
        if (m_markerFirst) {
            out.append(*marker);
            out += ' ';
        }
    }
    if (m_hourLeadingZero)
        appendTwoDigits(out, hour);
    else
        appendInteger(out, hour);
    out += ':';
    appendTwoDigits(out, when.minute);
    out += ':';
    appendTwoDigits(out, when.second);
    if (m_fraction && when.microsecond > 0)
        appendFraction(out, when.microsecond);
    if (marker && !m_markerFirst) {
        out += ' ';
        out.append(*marker);
    }
}
