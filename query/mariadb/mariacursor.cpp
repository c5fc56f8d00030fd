// Reading a MariaDB result: a stream for queries, kept rows for the rest.
#include "query/mariadb/mariacursor.h"

#include "query/keptcursor.h"
#include "query/onepass.h"
#include "query/queryerror.h"

MariaCursor::MariaCursor(std::shared_ptr<MariaSession> session, std::shared_ptr<Result> result)
    : m_session(std::move(session)), m_result(std::move(result))
{
}

MariaCursor::~MariaCursor()
{
    m_session->release(this);
}

std::shared_ptr<MariaCursor::Result> MariaCursor::describe(MYSQL_RES *rows)
{
    auto result = std::make_shared<Result>();
    if (!rows)
        return result;
    unsigned int fields = mysql_num_fields(rows);
    MYSQL_FIELD *field = mysql_fetch_fields(rows);
    for (unsigned int i = 0; i < fields; ++i) {
        result->names.emplace_back(field[i].name, field[i].name_length);
        result->columns.push_back(mariaColumn(field[i]));
    }
    return result;
}

std::unique_ptr<MariaCursor> MariaCursor::stream(std::shared_ptr<MariaSession> session,
                                                 MysqlResultPtr rows,
                                                 std::optional<std::int64_t> count)
{
    std::shared_ptr<Result> result = describe(rows.get());
    result->count = count;
    result->transaction = session->transaction();
    std::unique_ptr<MariaCursor> cursor(new MariaCursor(session, result));
    // No row is read yet: when the count comes first, this untouched stream
    // is what it counts.
    session->adoptStream(cursor.get(), result.get(), std::move(rows));
    return cursor;
}

std::unique_ptr<Cursor> MariaCursor::whole(MariaSession &session, MysqlResultPtr rows)
{
    std::shared_ptr<Result> described = describe(rows.get());
    std::shared_ptr<KeptCursor::Result> kept = KeptCursor::start(described->names, [&] {
        std::vector<FieldKind> kinds;
        for (const MariaColumn &column : described->columns)
            kinds.push_back(column.kind);
        return kinds;
    }());
    if (!rows)
        return KeptCursor::finish(std::move(kept));
    const std::size_t fields = described->columns.size();
    std::vector<Cell> cells(fields);
    try {
        while (MYSQL_ROW row = mysql_fetch_row(rows.get())) {
            unsigned long *lengths = mysql_fetch_lengths(rows.get());
            for (std::size_t i = 0; i < fields; ++i) {
                Cell &cell = cells[i];
                cell = Cell();
                cell.kind = described->columns[i].kind;
                if (row[i])
                    mariaParseCell(cell, described->columns[i],
                                   std::string_view(row[i], lengths[i]));
            }
            KeptCursor::append(*kept, cells.data());
        }
    } catch (...) {
        // The rest of the rows still stand between the connection and its
        // next statement.
        while (mysql_fetch_row(rows.get())) {
        }
        throw;
    }
    if (mysql_errno(session.handle()))
        throw QueryError(session.errorMessage());
    return KeptCursor::finish(std::move(kept));
}

void MariaCursor::ensureRow() const
{
    if (m_eof || (m_ready && m_session->streamOwner() == this))
        return;
    // The statement runs once: a stream that another command ended is not
    // run again.
    if (m_result->transaction != m_session->transaction() || m_session->streamOwner() != this)
        throw QueryError("The result is gone: another statement ran on its connection");
    if (m_session->streamRows() > m_position)
        throwReadOnce();
    m_ready = false;
    while (m_session->streamRows() <= m_position) {
        m_row = m_session->fetch();
        if (!m_row) {
            m_eof = true;
            // A count taken ahead must be the rows that came.
            if (m_result->count)
                checkRowsAsCounted(m_position, *m_result->count);
            return;
        }
    }
    m_lengths = m_session->lengths();
    m_ready = true;
}

bool MariaCursor::eof() const
{
    ensureRow();
    return m_eof;
}

void MariaCursor::first()
{
    if (m_position != 0)
        throwReadOnce();
}

void MariaCursor::next()
{
    ensureRow();
    if (m_eof)
        return;
    ++m_position;
    m_ready = false;
    // Reading the next row now lets a failure of the server surface here,
    // where the caller moves, rather than in eof().
    ensureRow();
}

Cell MariaCursor::cell(int field) const
{
    ensureRow();
    Cell cell;
    const MariaColumn &column = m_result->columns.at(field);
    cell.kind = column.kind;
    if (m_eof)
        return cell;
    if (m_row[field])
        mariaParseCell(cell, column, std::string_view(m_row[field], m_lengths[field]));
    return cell;
}

std::int64_t MariaCursor::recordCount()
{
    // Counting ahead would run the statement again: the reader keeps the
    // rows instead (see Cursor::countsAhead).
    if (!m_result->count)
        throwReadOnce();
    return *m_result->count;
}

std::unique_ptr<Cursor> MariaCursor::clone()
{
    throwReadOnce();
}
