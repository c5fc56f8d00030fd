// Streaming a plain scan's rows with COPY.
#include "query/postgres/pgcopycursor.h"

#include "query/onepass.h"
#include "query/postgres/pgcopybinary.h"
#include "query/postgres/pgcopytext.h"
#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"

#include <cstdlib>

std::unique_ptr<Cursor> PgCopyCursor::start(std::shared_ptr<PgSession> session,
                                            const std::string &statement, const PGresult *described,
                                            const std::string &count)
{
    // The cursor exists before the COPY starts because startCopy is given its address, which the
    // later calls to the session (copying, endCopy, dropCopy) pass back to say whose stream it is.
    std::unique_ptr<PgCopyCursor> cursor(new PgCopyCursor(session));
    const int fields = PQnfields(described);
    // Binary is chosen only when every field's type can be read in it: starting from true, a
    // single unreadable type turns the whole COPY to text.
    cursor->m_binary = true;
    for (int i = 0; i < fields; ++i) {
        cursor->m_names.emplace_back(PQfname(described, i));
        cursor->m_types.push_back(PQftype(described, i));
        cursor->m_kinds.push_back(pgFieldKind(cursor->m_types.back()));
        cursor->m_binary = cursor->m_binary && pgBinaryCopyReads(cursor->m_types.back());
    }
    // There is one scratch buffer per field, so a cell decoded into one field's buffer stays valid
    // while the other fields of the same row are read.
    cursor->m_scratch.resize(std::size_t(fields));
    cursor->m_values.reserve(std::size_t(fields));
    // A server that cannot COPY (a PostgreSQL-compatible one, say) is back
    // where it was, for the caller to read the rows another way.
    PgResultPtr counted;
    // The savepoint, the count and the COPY go as one command text. The count is the given query
    // or count(*) around the statement, and FORMAT binary is added only when m_binary holds.
    try {
        counted = session->startCopy(cursor.get(),
                                     "SAVEPOINT zarno_copy; " +
                                         (count.empty() ? "SELECT count(*) FROM (\n" + statement +
                                                              "\n) zarno_count"
                                                        : count) +
                                         "; COPY (\n" + statement + "\n) TO STDOUT" +
                                         (cursor->m_binary ? " (FORMAT binary)" : ""));
    } catch (const QueryError &) {
        // Rolling back to the savepoint and releasing it leaves the transaction as it was before
        // the call, so the caller can still read the rows another way.
        session->exec("ROLLBACK TO SAVEPOINT zarno_copy; RELEASE SAVEPOINT zarno_copy");
        return nullptr;
    }
    // The count must come back as exactly one row. Otherwise the stream is dropped before
    // throwing, so the connection is not left in the middle of a COPY.
    if (!counted || PQntuples(counted.get()) != 1) {
        session->dropCopy(cursor.get());
        throw QueryError("The database server did not count the rows");
    }
    cursor->m_count = std::strtoll(PQgetvalue(counted.get(), 0, 0), nullptr, 10);
    // This stands on the first record. With no rows, readRow goes straight to finish, which sets
    // the end and checks the count.
    cursor->readRow();
    return cursor;
}

PgCopyCursor::~PgCopyCursor()
{
    // The current message buffer is freed first. Errors from dropping the stream are swallowed
    // because a destructor must not throw.
    freeRow();
    try {
        // Left before its end (a failed export): the connection must be
        // free for the commit that keeps the earlier statements' effects.
        m_session->dropCopy(this);
    } catch (...) {
    }
}

void PgCopyCursor::freeRow()
{
    if (m_row)
        PQfreemem(m_row);
    m_row = nullptr;
    m_unread = {};
    m_values.clear();
}

bool PgCopyCursor::readMessage()
{
    // m_values point into the previous buffer, so freeRow clears them together with it.
    freeRow();
    if (!m_session->copying(this)) {
        m_eof = true;
        throw QueryError("The rows of this result were dropped for another command");
    }
    const int length = m_session->readCopy(&m_row);
    // A length of zero or less is taken as the end of the stream.
    if (length <= 0)
        return false;
    m_unread = std::string_view(m_row, std::size_t(length));
    return true;
}

void PgCopyCursor::readRow()
{
    // This loops until a row is taken. The binary header yields 0, and the loop goes on in the
    // same message: a first message holding the header and then a row takes the header, then the
    // row. The trailer empties m_unread, so the next pass reads past the last message and ends
    // through finish.
    for (;;) {
        if (m_unread.empty() && !readMessage())
            return finish();
        // The server sends a row per message, the binary header with the first.
        int taken = -1;
        if (!m_binary) {
            taken = splitPgCopyRow(m_row, m_unread.size(), fieldCount(), m_values) ? 1 : -1;
            m_unread = {};
        } else if (!m_headerRead) {
            m_headerRead = takePgBinaryCopyHeader(m_unread);
            taken = m_headerRead ? 0 : -1;
        } else {
            taken = takePgBinaryRow(m_unread, fieldCount(), m_values);
            if (taken == 0)
                m_unread = {}; // the trailer: the end of the rows follows
        }
        if (taken < 0) {
            m_eof = true;
            throw QueryError("The database server sent a row that cannot be read");
        }
        if (taken > 0) {
            ++m_rowsRead;
            return;
        }
    }
}

void PgCopyCursor::finish()
{
    // m_eof is set before anything can throw, so a failed end still leaves the cursor at its end.
    m_eof = true;
    PgResultPtr end = m_session->endCopy(this);
    if (PQresultStatus(end.get()) != PGRES_COMMAND_OK)
        throw QueryError(m_session->errorMessage(end.get()));
    // The rows read are then held against the count taken before the COPY.
    checkRowsAsCounted(m_rowsRead, m_count);
}

void PgCopyCursor::first()
{
    checkAtFirstRecord(m_rowsRead, m_eof, m_count);
}

void PgCopyCursor::next()
{
    if (!m_eof)
        readRow();
}

Cell PgCopyCursor::cell(int field) const
{
    Cell cell;
    cell.kind = m_kinds[std::size_t(field)];
    // The kind is set even for NULL or past the end, where the cell carries nothing else.
    if (m_eof || !m_values[std::size_t(field)].data())
        return cell;
    // Binary values are decoded by type OID and text ones by kind. A binary cell may point into
    // m_row or the field's scratch buffer.
    if (m_binary)
        pgDecodeBinaryCell(cell, m_types[std::size_t(field)], m_values[std::size_t(field)],
                           m_scratch[std::size_t(field)]);
    else
        pgParseCell(cell, cell.kind, m_values[std::size_t(field)], m_scratch[std::size_t(field)]);
    return cell;
}

std::unique_ptr<Cursor> PgCopyCursor::clone()
{
    throwReadOnce();
}
