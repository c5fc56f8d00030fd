#include "query/odbc/odbcsqlitevalue.h"

#include "query/sqlite/sqlitestoredcell.h"
#include "query/valuetext.h"

#include <sqlite3.h>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from `pos`, at least one; moves past them.
bool skipDigits(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos > start;
}

// "-123": SQLite's text of an integer, which has no '+' and no leading zero.
bool isIntegerText(std::string_view text)
{
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t first = pos;
    if (!skipDigits(text, pos) || pos != text.size())
        return false;
    return text[first] != '0' || pos - first == 1;
}

// "2.5", "-1.0e-06", "Inf": SQLite's text of a real, which always has a
// point or is an infinity.
bool isRealText(std::string_view text)
{
    std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.substr(pos) == "Inf")
        return true;
    if (!skipDigits(text, pos) || pos == text.size() || text[pos++] != '.' ||
        !skipDigits(text, pos))
        return false;
    if (pos == text.size())
        return true;
    if (text[pos++] != 'e' || pos == text.size() || (text[pos] != '+' && text[pos] != '-'))
        return false;
    ++pos;
    return skipDigits(text, pos) && pos == text.size();
}

// "X'00FF'": the driver's text of a blob; its bytes go to `bytes`.
bool readBlobText(std::string_view text, std::string &bytes)
{
    if (text.size() < 3 || text[0] != 'X' || text[1] != '\'' || text.back() != '\'' ||
        text.size() % 2 == 0)
        return false;
    const std::string_view hex = text.substr(2, text.size() - 3);
    bytes.resize(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigitValue(hex[2 * i]), low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = char(high << 4 | low);
    }
    return true;
}

// A value as the driver's text of it: its storage class told from the text,
// its number read from it (a real past the largest double has none).
struct DriverValue
{
    std::string_view whole;
    const std::string &blobBytes;
    int storageClass;

    int storage() const { return storageClass; }
    std::string_view text() const { return whole; }
    std::string_view blob() const
    {
        return storageClass == SQLITE_BLOB ? std::string_view(blobBytes) : whole;
    }
    bool integer(std::int64_t &into) const { return readWholeNumber(whole, into); }
    bool real(double &into) const { return readWholeNumber(whole, into); }
};

} // namespace

Cell sqliteDriverCell(FieldKind declared, std::string_view text, std::string &scratch)
{
    // A blob's bytes and a decimal's digits never meet: the one is a blob,
    // the other a REAL.
    int storage = SQLITE_TEXT;
    if (isIntegerText(text))
        storage = SQLITE_INTEGER;
    else if (isRealText(text))
        storage = SQLITE_FLOAT;
    else if (readBlobText(text, scratch))
        storage = SQLITE_BLOB;
    return typedSqliteCell(DriverValue{text, scratch, storage}, declared, scratch);
}
