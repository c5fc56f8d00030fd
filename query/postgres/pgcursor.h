// A PostgreSQL result read through the Cursor interface.
//
// A query is read through a server-side cursor inside a REPEATABLE READ
// transaction, a bounded batch of rows at a time, so that memory does not
// grow with the result and the count, the rows and every clone's rows come
// from one snapshot. Statements that cannot stand behind a cursor (INSERT,
// SHOW, ...) were run whole; their result is read from memory.
#pragma once

#include "query/cursor.h"
#include "query/postgres/pgsession.h"

#include <optional>
#include <vector>

class PgCursor : public Cursor
{
public:
    // Declares a cursor for `statement` in the session's open transaction and
    // fetches the first batch. Returns null when the server will not declare
    // one (the transaction is then aborted); throws QueryError with the
    // server's message when the first rows fail.
    static std::unique_ptr<PgCursor> declare(std::shared_ptr<PgSession> session,
                                             std::string statement);
    // Reads a result that is already whole.
    static std::unique_ptr<PgCursor> wrap(std::shared_ptr<PgSession> session, PgResultPtr result);
    ~PgCursor() override;

    int fieldCount() const override { return int(m_names.size()); }
    const std::string &fieldName(int field) const override { return m_names.at(field); }
    FieldKind fieldKind(int field) const override { return m_kinds.at(field); }
    std::int64_t recordCount() override;
    void first() override;
    void next() override;
    bool eof() const override { return m_row >= m_rows; }
    Cell cell(int field) const override;
    std::unique_ptr<Cursor> clone() override;
    std::int64_t changedRows() const override { return m_shared->changes; }

private:
    // What a cursor and its clones share: the statement and its count.
    struct Shared
    {
        std::string statement; // empty when the result is whole in memory
        std::optional<std::int64_t> count;
        std::int64_t changes = -1; // what the server's command tag says
    };

    PgCursor(std::shared_ptr<PgSession> session, std::shared_ptr<Shared> shared);
    // Declares this cursor's server cursor and fetches its first rows. When
    // the server declines, throws if `mustSucceed`, else returns false.
    bool openServerCursor(bool mustSucceed);
    void closeServerCursor();
    void takeBatch(std::shared_ptr<PGresult> batch);
    std::int64_t countRecords();

    std::shared_ptr<PgSession> m_session;
    std::shared_ptr<Shared> m_shared;
    std::string m_cursorName; // empty: no server cursor open
    int m_transaction = 0;    // the session's transaction the cursor lives in
    std::vector<std::string> m_names;
    std::vector<FieldKind> m_kinds;
    // The rows at hand; whole results share theirs with clones.
    std::shared_ptr<PGresult> m_batch;
    int m_rows = 0;
    int m_row = 0;
    int m_batchNumber = 0; // 0: m_batch holds the first rows of the result
    bool m_more = false;   // the server may have rows beyond this batch
    // Decoded bytes of Binary cells, one buffer per field, reused.
    mutable std::vector<std::string> m_scratch;
};
