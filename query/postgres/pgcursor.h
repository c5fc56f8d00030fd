// A PostgreSQL result read through the Cursor interface.
//
// A query is read through one scrollable server-side cursor inside the
// result's REPEATABLE READ transaction, a bounded batch of rows at a time, so
// that memory does not grow with the result. The server keeps the statement's
// rows as it produces them, so the statement runs exactly once: counting moves
// the server cursor to the end and back, and every clone reads the same rows
// by moving the one server cursor to where it left off. Statements that
// cannot stand behind a cursor (INSERT, SHOW, ...) were run whole; their
// rows are kept in a RowStore (KeptCursor).
#pragma once

#include "query/connection.h"
#include "query/cursor.h"
#include "query/postgres/pgsession.h"

#include <optional>
#include <vector>

class PgCursor : public Cursor
{
public:
    // Declares a cursor for `statement` in the session's open transaction and
    // fetches the first batch. Returns null when the server will not declare
    // one (the transaction is then as it was before); throws QueryError with
    // the server's message when the first rows fail.
    // A plain scan of one table that is read once is streamed instead
    // (PgCopyCursor).
    static std::unique_ptr<Cursor> declare(std::shared_ptr<PgSession> session,
                                           const std::string &statement, ResultReading reading);
    // Keeps the rows of a result that is already whole and lets it go.
    // Throws QueryError when they cannot be kept.
    static std::unique_ptr<Cursor> wrap(PgResultPtr result);
    ~PgCursor() override;

    int fieldCount() const override { return int(m_names.size()); }
    const std::string &fieldName(int field) const override { return m_names.at(field); }
    FieldKind fieldKind(int field) const override { return m_kinds.at(field); }
    std::int64_t recordCount() override;
    // The server runs the statement once and keeps its rows, or walks a
    // plain scan of one table twice in the same snapshot.
    bool countsAhead() const override { return true; }
    void first() override;
    void next() override;
    bool eof() const override { return m_row >= m_rows; }
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;

private:
    struct Shared;

    PgCursor(std::shared_ptr<PgSession> session, std::shared_ptr<Shared> shared);
    // The command that fetches the batch starting at row `from` (0-based).
    std::string fetchCommand(std::int64_t from);
    void takeBatch(std::shared_ptr<PGresult> batch, std::int64_t start);

    std::shared_ptr<PgSession> m_session;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::string> m_names;
    std::vector<FieldKind> m_kinds;
    // The rows at hand.
    std::shared_ptr<PGresult> m_batch;
    int m_rows = 0;
    int m_row = 0;
    std::int64_t m_batchStart = 0; // the result's row number of m_batch's first row
    bool m_more = false;           // the server may have rows beyond this batch
    // Decoded bytes of Binary cells, one buffer per field, reused.
    mutable std::vector<std::string> m_scratch;
};
