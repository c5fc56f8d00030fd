// Reading a PostgreSQL result in batches through a server-side cursor.
//
// While the program works through one batch, the FETCH for the next one is
// already on its way (PgSession::sendAhead), so the server and the program
// run side by side. A batch of kBatchRows keeps memory bounded whatever the
// size of the result.
#include "query/postgres/pgcursor.h"

#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"

namespace {

constexpr int kBatchRows = 10000;

std::shared_ptr<PGresult> shareResult(PgResultPtr result)
{
    return std::shared_ptr<PGresult>(result.release(), PgResultDeleter());
}

} // namespace

PgCursor::PgCursor(std::shared_ptr<PgSession> session, std::shared_ptr<Shared> shared)
    : m_session(std::move(session)), m_shared(std::move(shared))
{
}

PgCursor::~PgCursor()
{
    // The connection may be gone already; nothing here may throw.
    try {
        m_session->dropReply(this);
        if (!m_cursorName.empty() && m_transaction == m_session->transaction() &&
            PQtransactionStatus(m_session->handle()) == PQTRANS_INTRANS)
            m_session->tryExec("CLOSE " + m_cursorName);
    } catch (...) {
    }
}

std::unique_ptr<PgCursor> PgCursor::declare(std::shared_ptr<PgSession> session,
                                            std::string statement)
{
    auto shared = std::make_shared<Shared>();
    shared->statement = std::move(statement);
    std::unique_ptr<PgCursor> cursor(new PgCursor(std::move(session), std::move(shared)));
    if (!cursor->openServerCursor(false))
        return nullptr;
    return cursor;
}

std::unique_ptr<PgCursor> PgCursor::wrap(std::shared_ptr<PgSession> session, PgResultPtr result)
{
    auto shared = std::make_shared<Shared>();
    shared->count = PQntuples(result.get());
    // "INSERT 0 3", "UPDATE 2", "DELETE 0": the tag's count, or empty for a
    // command that counts nothing.
    const std::string changed = PQcmdTuples(result.get());
    if (!changed.empty())
        shared->changes = std::stoll(changed);
    std::unique_ptr<PgCursor> cursor(new PgCursor(std::move(session), std::move(shared)));
    cursor->takeBatch(shareResult(std::move(result)));
    return cursor;
}

bool PgCursor::openServerCursor(bool mustSucceed)
{
    std::string name = m_session->newCursorName();
    PgResultPtr declared =
        m_session->tryExec("DECLARE " + name + " NO SCROLL CURSOR FOR\n" + m_shared->statement);
    if (PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
        if (mustSucceed)
            throw QueryError(pgErrorMessage(m_session->handle(), declared.get()));
        return false;
    }
    m_cursorName = name;
    m_transaction = m_session->transaction();
    m_batchNumber = 0;
    takeBatch(shareResult(
        m_session->exec("FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " + m_cursorName)));
    return true;
}

void PgCursor::closeServerCursor()
{
    m_session->dropReply(this);
    if (!m_cursorName.empty())
        m_session->exec("CLOSE " + m_cursorName);
    m_cursorName.clear();
}

// Makes `batch` the rows at hand and, when more may follow, asks for the next.
void PgCursor::takeBatch(std::shared_ptr<PGresult> batch)
{
    PGresult *result = batch.get();
    if (m_names.empty()) {
        int fields = PQnfields(result);
        for (int i = 0; i < fields; ++i) {
            m_names.emplace_back(PQfname(result, i));
            m_kinds.push_back(pgFieldKind(PQftype(result, i)));
        }
        m_scratch.resize(fields);
    }
    m_batch = std::move(batch);
    m_rows = PQntuples(result);
    m_row = 0;
    m_more = !m_cursorName.empty() && m_rows == kBatchRows;
    if (m_more)
        m_session->sendAhead(this, "FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " +
                                       m_cursorName);
}

std::int64_t PgCursor::recordCount()
{
    if (!m_shared->count)
        m_shared->count = countRecords();
    return *m_shared->count;
}

// Counts in the transaction's snapshot. Wrapping the statement lets the server
// skip producing the columns; a statement that cannot be wrapped is counted by
// running a cursor of its own to the end. Either way the statement runs twice:
// one whose rows depend on volatile functions (random(), nextval()) may give
// a count that differs from the rows read.
std::int64_t PgCursor::countRecords()
{
    const std::string &statement = m_shared->statement;
    m_session->exec("SAVEPOINT zarno_count");
    PgResultPtr counted =
        m_session->tryExec("SELECT count(*) FROM (\n" + statement + "\n) AS zarno_counted");
    if (PQresultStatus(counted.get()) == PGRES_TUPLES_OK && PQntuples(counted.get()) == 1) {
        m_session->exec("RELEASE SAVEPOINT zarno_count");
        return std::stoll(PQgetvalue(counted.get(), 0, 0));
    }
    m_session->exec("ROLLBACK TO SAVEPOINT zarno_count");
    std::string name = m_session->newCursorName();
    m_session->exec("DECLARE " + name + " NO SCROLL CURSOR FOR\n" + statement);
    PgResultPtr moved = m_session->exec("MOVE FORWARD ALL IN " + name);
    m_session->exec("CLOSE " + name);
    m_session->exec("RELEASE SAVEPOINT zarno_count");
    return std::stoll(PQcmdTuples(moved.get()));
}

void PgCursor::first()
{
    if (m_batchNumber == 0) {
        m_row = 0;
        return;
    }
    closeServerCursor();
    openServerCursor(true);
}

void PgCursor::next()
{
    if (m_row >= m_rows)
        return;
    if (++m_row < m_rows || !m_more) {
        if ((m_row & 1023) == 0)
            m_session->pump();
        return;
    }
    PgResultPtr batch = m_session->takeReply(this);
    if (PQresultStatus(batch.get()) != PGRES_TUPLES_OK) {
        m_more = false;
        throw QueryError(pgErrorMessage(m_session->handle(), batch.get()));
    }
    ++m_batchNumber;
    takeBatch(shareResult(std::move(batch)));
}

Cell PgCursor::cell(int field) const
{
    Cell cell;
    cell.kind = m_kinds[field];
    if (m_row >= m_rows || PQgetisnull(m_batch.get(), m_row, field))
        return cell;
    std::string_view value(PQgetvalue(m_batch.get(), m_row, field),
                           PQgetlength(m_batch.get(), m_row, field));
    pgParseCell(cell, m_kinds[field], value, m_scratch[field]);
    return cell;
}

std::unique_ptr<Cursor> PgCursor::clone()
{
    std::unique_ptr<PgCursor> copy(new PgCursor(m_session, m_shared));
    if (m_shared->statement.empty()) {
        copy->m_cursorName.clear();
        copy->takeBatch(m_batch);
    } else {
        copy->openServerCursor(true);
    }
    return copy;
}
