// The pieces the typed formats (JSON, the ES module, CSV) share: their field
// names, and each kind of value as text that reads the same in every locale.
//
//   Integer, Unsigned   every digit ("-9223372036854775808")
//   Float, Money        the shortest text that reads back as the same double
//                       ("0.1", "5e-324", "-0", "1.7976931348623157e+308")
//   Decimal             every digit the database gives, its scale included
//                       ("12.50"); no exponent, no leading zeros, no "-0"
//   Boolean             true, false
//   Date, Time,         ISO 8601: "2024-03-05", "14:07:09",
//   DateTime            "2024-03-05T14:07:09"; a year past 9999 or before 0
//                       with its sign and at least six digits ("+275760");
//                       a fraction of a second to the microsecond, without
//                       trailing zeros ("14:07:09.5"); a timestamp with a
//                       time zone in the session's zone, without an offset
//   Binary              base64 (RFC 4648, with padding)
//   text                UTF-8, ill-formed sequences as U+FFFD (utf8.h)
#pragma once

#include "base/cell.h"
#include "export/jswriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Cursor;
class OutputBuffer;

namespace typed {

// The names of the fields of `cursor`, as the keys of the JSON objects and
// the CSV header: well-formed UTF-8 (see wellFormed()), and apart from each
// other. A field whose name an earlier field has is given the first of
// "name_2", "name_3", ... that no field has and none was given before, so
// that (a, a, a_2) becomes (a, a_3, a_2).
std::vector<std::string> distinctFieldNames(const Cursor &cursor);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string wellFormed(std::string_view text);

// True when a double holds `value` exactly and so does every integer up to
// it: |value| <= 2^53. JavaScript reads such a number back as it was.
inline bool fitsDouble(std::int64_t value)
{
    constexpr std::int64_t limit = std::int64_t(1) << 53;
    return value >= -limit && value <= limit;
}
inline bool fitsDouble(std::uint64_t value)
{
    return value <= std::uint64_t(1) << 53;
}

// The most bytes any of the put...() functions below writes.
inline constexpr std::size_t kMaxValueText = 80;

// Each writes the value's text at `at`, which has room for kMaxValueText
// bytes, and returns the end of what it wrote.
char *putInteger(char *at, std::int64_t value);
char *putUnsigned(char *at, std::uint64_t value);
// A finite double only.
char *putDouble(char *at, double value);
char *putDate(char *at, const DateTimeParts &when);
char *putTime(char *at, const DateTimeParts &when);
char *putDateTime(char *at, const DateTimeParts &when);

// Decimal digits as the engine gave them ("-0012.50", ".5"), in the form
// described above ("-12.50", "0.5").
void appendDecimal(OutputBuffer &out, std::string_view digits);
// `bytes` in base64.
void appendBase64(OutputBuffer &out, std::string_view bytes);

// Counts the records written and tells `progress` (may be empty) the
// percentage k * 100 / R after the k-th, whenever that number changes; tells
// `written` (may be null) their number as it goes.
class RecordProgress
{
public:
    RecordProgress(const ProgressReceiver &progress, std::int64_t records, std::int64_t *written)
        : m_progress(progress), m_records(records), m_count(written)
    {
        if (m_count)
            *m_count = 0;
    }
    void recordWritten()
    {
        ++m_written;
        if (m_count)
            *m_count = m_written;
        if (!m_progress)
            return;
        const int percent = progressPercent(m_written, m_records);
        if (percent != m_shown) {
            m_shown = percent;
            m_progress(percent);
        }
    }

private:
    const ProgressReceiver &m_progress;
    const std::int64_t m_records;
    std::int64_t *const m_count;
    std::int64_t m_written = 0;
    int m_shown = -1;
};

} // namespace typed
