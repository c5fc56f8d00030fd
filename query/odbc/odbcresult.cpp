#include "query/odbc/odbcresult.h"

#include "query/keptcursor.h"
#include "query/odbc/odbcdiagnostics.h"
#include "query/odbc/odbchandles.h"
#include "query/odbc/odbcsqlitevalue.h"
#include "query/odbc/odbctext.h"
#include "query/odbc/odbctypes.h"
#include "query/queryerror.h"
#include "query/valuetext.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// Rows asked for in one fetch: about a megabyte of bound values, at most.
constexpr std::size_t kBindBudget = 1 << 20;
constexpr std::size_t kMostRowsPerFetch = 1024;
// The first piece of a value read with SQLGetData, in bytes.
constexpr std::size_t kFirstPiece = 4096;

// The shortest digits that read back as this single-precision value, as a
// double: the cell then shows exactly those digits.
double singlePrecision(float value)
{
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    double read = value;
    std::from_chars(digits, written.ptr, read);
    return read;
}

// "-123.4500", ".5": what the Decimal kind keeps; anything else (a driver's
// "NaN", an exponent) stays text in the driver's words.
int readNumber(std::string_view text, std::size_t &pos, std::size_t digits)
{
    int value = 0;
    for (std::size_t end = pos + digits; pos < end; ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
            return -1;
        value = value * 10 + (text[pos] - '0');
    }
    return value;
}

// "HH:MM:SS" with an optional fraction, within a day. 24:00:00 ends a day;
// on a clock it would read as noon or midnight, so it keeps the driver's words.
bool parseTime(std::string_view text, DateTimeParts &when)
{
    std::size_t pos = 0;
    when.hour = readNumber(text, pos, 2);
    if (pos >= text.size() || text[pos++] != ':')
        return false;
    when.minute = readNumber(text, pos, 2);
    if (pos >= text.size() || text[pos++] != ':')
        return false;
    when.second = readNumber(text, pos, 2);
    if (when.hour < 0 || when.hour > 23 || when.minute < 0 || when.minute > 59 ||
        when.second < 0 || when.second > 59)
        return false;
    when.microsecond = 0;
    if (pos < text.size() && text[pos] == '.') {
        int scale = 100000;
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10)
            when.microsecond += (text[pos] - '0') * scale;
    }
    return pos == text.size();
}

// "YYYY-MM-DD": any year (MariaDB's 0000-01-01 among them), a month and a
// day that may be one. A zero month or day ('2020-00-15') and a year BC
// ("0044-03-15 BC") are no date and keep the driver's words.
bool parseDate(std::string_view text, std::size_t &pos, DateTimeParts &when)
{
    when.year = readNumber(text, pos, 4);
    if (pos >= text.size() || text[pos++] != '-')
        return false;
    when.month = readNumber(text, pos, 2);
    if (pos >= text.size() || text[pos++] != '-')
        return false;
    when.day = readNumber(text, pos, 2);
    return when.year >= 0 && when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31;
}

// A date, time or timestamp in the driver's text, into `when`; false when
// the text is none (the cell then keeps it).
bool parseDateText(FieldKind kind, std::string_view text, DateTimeParts &when)
{
    if (kind == FieldKind::Time)
        return parseTime(text, when);
    std::size_t pos = 0;
    if (!parseDate(text, pos, when))
        return false;
    if (kind == FieldKind::Date)
        return pos == text.size();
    return pos < text.size() && text[pos] == ' ' && parseTime(text.substr(pos + 1), when);
}

class ResultReader
{
public:
    ResultReader(SQLHSTMT statement, const OdbcReading &reading)
        : m_statement(statement), m_reading(reading)
    {
        SQLSMALLINT count = 0;
        check(SQLNumResultCols(statement, &count), "to count the result's columns");
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i)
            m_columns.push_back(describeOdbcColumn(statement, i, reading.driver));
        m_cells.resize(m_columns.size());
        m_texts.resize(m_columns.size());
        m_scratch.resize(m_columns.size());
        m_bound.resize(m_columns.size());
    }

    std::unique_ptr<Cursor> readAll()
    {
        std::vector<std::string> names;
        std::vector<FieldKind> kinds;
        for (const OdbcColumn &column : m_columns) {
            names.push_back(column.name);
            kinds.push_back(column.kind);
        }
        std::shared_ptr<KeptCursor::Result> kept = KeptCursor::start(std::move(names), std::move(kinds));
        bind();
        for (;;) {
            if (m_reading.stopped && m_reading.stopped->load(std::memory_order_relaxed))
                throw QueryError("Stopped: the rows were not read to the end");
            hearing();
            const SQLRETURN result = SQLFetch(m_statement);
            if (result == SQL_NO_DATA)
                break;
            check(result, "to fetch rows");
            for (SQLULEN row = 0; row < m_fetched; ++row) {
                if (m_statuses[row] == SQL_ROW_NOROW)
                    continue;
                if (m_statuses[row] == SQL_ROW_ERROR)
                    check(SQL_ERROR, "to read a row");
                readRow(row);
                KeptCursor::append(*kept, m_cells.data());
            }
        }
        // Bound buffers belong to this reader: the statement must not write
        // to them once it is gone.
        SQLFreeStmt(m_statement, SQL_UNBIND);
        return KeptCursor::finish(std::move(kept));
    }

private:
    struct Bound
    {
        bool bound = false;
        std::vector<unsigned char> values; // rows × width
        std::vector<SQLLEN> indicators;    // one per row
    };

    // A call that waits on the database is about to be made.
    void hearing()
    {
        if (m_reading.heard)
            m_reading.heard->store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                   std::memory_order_relaxed);
    }

    void check(SQLRETURN result, const char *what)
    {
        checkOdbc(result, SQL_HANDLE_STMT, m_statement, what);
    }

    void bind()
    {
        // Without SQL_GD_ANY_COLUMN, SQLGetData may read only the columns
        // after the last bound one.
        std::size_t bindable = m_columns.size();
        if (!m_reading.getDataAnyColumn)
            for (std::size_t i = 0; i < m_columns.size(); ++i)
                if (m_columns[i].width == 0) {
                    bindable = i;
                    break;
                }
        std::size_t rowWidth = 0;
        bool allBound = true;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const bool bound = i < bindable && m_columns[i].width > 0;
            m_bound[i].bound = bound;
            allBound = allBound && bound;
            if (bound)
                rowWidth += std::size_t(m_columns[i].width) + sizeof(SQLLEN);
        }
        // SQLGetData on a block of rows needs SQL_GD_BLOCK, which not every
        // driver has: a row at a time then.
        std::size_t rows = 1;
        if (allBound)
            rows = std::clamp<std::size_t>(kBindBudget / std::max<std::size_t>(rowWidth, 1), 1,
                                           kMostRowsPerFetch);
        if (rows > 1 &&
            !odbcSucceeded(SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(rows), 0)))
            rows = 1;
        if (rows > 1) {
            // A driver may settle for fewer rows a fetch than asked (01S02).
            SQLULEN granted = rows;
            if (odbcSucceeded(SQLGetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0,
                                             nullptr)) &&
                granted >= 1 && granted < rows)
                rows = granted;
        }
        m_statuses.assign(rows, SQL_ROW_SUCCESS);
        SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
        check(SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, m_statuses.data(), 0),
              "to set up fetching");
        check(SQLSetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0),
              "to set up fetching");
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (!m_bound[i].bound)
                continue;
            Bound &bound = m_bound[i];
            bound.values.resize(rows * std::size_t(m_columns[i].width));
            bound.indicators.resize(rows);
            check(SQLBindCol(m_statement, SQLUSMALLINT(i + 1), m_columns[i].cType,
                             bound.values.data(), m_columns[i].width, bound.indicators.data()),
                  "to bind a column");
        }
    }

    void readRow(SQLULEN row)
    {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            Cell &cell = m_cells[i];
            cell = Cell();
            cell.kind = m_columns[i].kind;
            if (m_bound[i].bound) {
                const SQLLEN indicator = m_bound[i].indicators[row];
                if (indicator != SQL_NULL_DATA)
                    readValue(cell, i, m_bound[i].values.data() + row * std::size_t(m_columns[i].width),
                              std::size_t(std::clamp<SQLLEN>(indicator, 0, m_columns[i].width)));
            } else {
                readUnbound(cell, i);
            }
        }
    }

    void readUnbound(Cell &cell, std::size_t i)
    {
        const OdbcColumn &column = m_columns[i];
        if (column.width > 0) {
            // A value of bounded size after a column read piece by piece.
            unsigned char value[sizeof(SQL_TIMESTAMP_STRUCT) + 64] = {};
            SQLLEN indicator = 0;
            hearing();
            check(SQLGetData(m_statement, SQLUSMALLINT(i + 1), column.cType, value,
                             column.width, &indicator),
                  "to read a value");
            if (indicator != SQL_NULL_DATA)
                readValue(cell, i, value, std::size_t(std::clamp<SQLLEN>(indicator, 0, column.width)));
            return;
        }
        if (!readPieces(i))
            return;
        cell.isNull = false;
        std::string &text = m_texts[i];
        if (column.cType == SQL_C_WCHAR) {
            text.clear();
            appendUtf8(text, reinterpret_cast<const char16_t *>(m_pieces.data()), m_length / 2);
        } else {
            text.assign(reinterpret_cast<const char *>(m_pieces.data()), m_length);
        }
        if (m_reading.driver == OdbcDriver::Sqlite) {
            cell = sqliteDriverCell(column.kind, text, m_scratch[i]);
            return;
        }
        cell.bytes = text;
        if (column.kind == FieldKind::Decimal && !isPlainDecimal(text))
            cell.kind = FieldKind::Text;
    }

    // Reads column i's value into m_pieces (its first m_length bytes), a
    // piece at a time; false for NULL. The buffer only grows.
    bool readPieces(std::size_t i)
    {
        const OdbcColumn &column = m_columns[i];
        // What the driver puts after each piece but the bytes' last.
        const std::size_t terminator = column.cType == SQL_C_WCHAR  ? 2
                                       : column.cType == SQL_C_CHAR ? 1
                                                                    : 0;
        m_length = 0;
        std::size_t piece = kFirstPiece;
        for (bool first = true;; first = false) {
            if (m_pieces.size() < m_length + piece)
                m_pieces.resize(std::max(m_length + piece, m_pieces.size() * 2));
            SQLLEN indicator = 0;
            hearing();
            const SQLRETURN result = SQLGetData(m_statement, SQLUSMALLINT(i + 1), column.cType,
                                                m_pieces.data() + m_length, SQLLEN(piece), &indicator);
            if (result == SQL_NO_DATA)
                return !first;
            check(result, "to read a value");
            if (indicator == SQL_NULL_DATA)
                return false;
            // What a piece holds when the value goes on past it.
            const std::size_t room = piece - terminator;
            const bool told = indicator != SQL_NO_TOTAL;
            const std::size_t said = told ? std::size_t(std::max<SQLLEN>(indicator, 0)) : 0;
            if (result == SQL_SUCCESS || (told && said <= room)) {
                m_length += said;
                return true;
            }
            // Cut: the piece is full but for the terminator. Ask for what is
            // left in one go when the driver says how much that is, and
            // more than the piece held.
            m_length += room;
            piece = told && said > room ? said - room + terminator : piece * 2;
        }
    }

    void readValue(Cell &cell, std::size_t i, const unsigned char *value, std::size_t length)
    {
        const OdbcColumn &column = m_columns[i];
        cell.isNull = false;
        switch (column.cType) {
        case SQL_C_SBIGINT: {
            SQLBIGINT number;
            std::memcpy(&number, value, sizeof number);
            cell.integer = number;
            break;
        }
        case SQL_C_UBIGINT: {
            SQLUBIGINT number;
            std::memcpy(&number, value, sizeof number);
            cell.unsignedValue = number;
            break;
        }
        case SQL_C_DOUBLE:
            std::memcpy(&cell.real, value, sizeof cell.real);
            if (column.singlePrecision)
                cell.real = singlePrecision(float(cell.real));
            break;
        case SQL_C_BIT:
            cell.integer = value[0] != 0;
            break;
        case SQL_C_CHAR: {
            // A date, time or timestamp, as text.
            std::string_view text(reinterpret_cast<const char *>(value),
                                  std::min(length, std::size_t(column.width) - 1));
            if (!parseDateText(column.kind, text, cell.when)) {
                // Beyond a day (MariaDB's -838:59:59), a zero month, a year
                // BC: the driver's own words.
                m_texts[i].assign(text);
                cell.kind = FieldKind::Text;
                cell.bytes = m_texts[i];
            }
            break;
        }
        default:
            break;
        }
    }

    SQLHSTMT m_statement;
    OdbcReading m_reading;
    std::vector<OdbcColumn> m_columns;
    std::vector<Cell> m_cells;
    std::vector<std::string> m_texts;   // each column's current text
    std::vector<std::string> m_scratch; // bytes and digits made from it
    std::vector<Bound> m_bound;
    std::vector<SQLUSMALLINT> m_statuses;
    SQLULEN m_fetched = 0;
    std::vector<unsigned char> m_pieces;
    std::size_t m_length = 0;
};

} // namespace

std::unique_ptr<Cursor> keepOdbcResult(SQLHSTMT statement, const OdbcReading &reading)
{
    return ResultReader(statement, reading).readAll();
}

std::unique_ptr<Cursor> odbcChangeResult(std::int64_t changes)
{
    std::shared_ptr<KeptCursor::Result> kept = KeptCursor::start({}, {});
    kept->changes = changes;
    return KeptCursor::finish(std::move(kept));
}
