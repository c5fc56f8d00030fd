// Reading a PostgreSQL result in batches through a server-side cursor.
//
// The statement stands in a MATERIALIZED common table expression behind a
// SCROLL cursor: the server runs it once and keeps its rows (spilling to its
// temporary files past work_mem), so moving the cursor to the end to count
// and back to read does not run it again. The count comes first, so that
// the statement has run to its end before any of its rows is printed. A plain scrollable cursor would
// not do in general: the server may compute its rows anew when it moves
// backwards, and a volatile statement (random(), nextval()) would then count
// one set of rows and return another. It does for a plain scan of one table
// (isPlainPgScan), where keeping the rows would cost more than walking the
// table twice.
//
// While the program works through one batch, the FETCH for the next one is
// already on its way (PgSession::sendAhead), so the server and the program
// run side by side. A batch of kBatchRows keeps memory bounded whatever the
// size of the result.
#include "query/postgres/pgcursor.h"

#include "query/keptcursor.h"
#include "query/postgres/pgcopycursor.h"
#include "query/postgres/pgplainscan.h"
#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"

namespace {

constexpr int kBatchRows = 10000;

std::shared_ptr<PGresult> shareResult(PgResultPtr result)
{
    return std::shared_ptr<PGresult>(result.release(), PgResultDeleter());
}

} // namespace

// What a cursor and its clones share: the server cursor and the count.
struct PgCursor::Shared
{
    std::shared_ptr<PgSession> session;
    std::string name;    // the server cursor
    int transaction = 0; // the session's transaction the server cursor lives in
    std::optional<std::int64_t> count;
    // Rows the server cursor has passed once the commands sent so far have
    // run; -1 when not known (it may stand past the end).
    std::int64_t position = 0;

    ~Shared()
    {
        // The connection may be gone already; nothing here may throw.
        try {
            if (transaction == session->transaction() &&
                PQtransactionStatus(session->handle()) == PQTRANS_INTRANS)
                session->tryExec("CLOSE " + name);
        } catch (...) {
        }
    }
};

PgCursor::PgCursor(std::shared_ptr<PgSession> session, std::shared_ptr<Shared> shared)
    : m_session(std::move(session)), m_shared(std::move(shared))
{
}

PgCursor::~PgCursor()
{
    try {
        m_session->dropReply(this);
    } catch (...) {
    }
}

std::unique_ptr<Cursor> PgCursor::declare(std::shared_ptr<PgSession> session,
                                          const std::string &statement, ResultReading reading)
{
    std::string name = session->newCursorName();
    // The savepoint lets a statement that cannot be a cursor fail without
    // aborting the transaction that the statements before it ran in. It is a
    // command of its own: the server parses a whole command text before it
    // runs any of it, and a statement that is not a query fails that parse.
    session->exec("SAVEPOINT zarno_declare");
    // A plain scan of one table is not worth keeping: the server walks the
    // table again to count, at the cost of one scan and with the same rows.
    PgResultPtr plan = session->tryExec("EXPLAIN (VERBOSE, FORMAT JSON)\n" + statement);
    bool plain = false;
    std::string shardedCount;
    if (PQresultStatus(plan.get()) == PGRES_TUPLES_OK && PQntuples(plan.get()) == 1) {
        plain = isPlainPgScan(PQgetvalue(plan.get(), 0, 0));
        if (plain && reading == ResultReading::OnePass)
            shardedCount = pgShardedCount(PQgetvalue(plan.get(), 0, 0));
    } else
        session->exec("ROLLBACK TO SAVEPOINT zarno_declare");
    const std::string query =
        plain ? "\n" + statement + "\n"
              : " WITH zarno_rows AS MATERIALIZED (\n" + statement + "\n) SELECT * FROM zarno_rows";
    PgResultPtr declared = session->tryExec("DECLARE " + name + " SCROLL CURSOR FOR" + query +
                                            "; RELEASE SAVEPOINT zarno_declare");
    if (PQresultStatus(declared.get()) != PGRES_COMMAND_OK) {
        session->exec("ROLLBACK TO SAVEPOINT zarno_declare; RELEASE SAVEPOINT zarno_declare");
        return nullptr;
    }
    if (plain && reading == ResultReading::OnePass) {
        // The cursor says what the fields are; the rows come by COPY, or
        // through the cursor after all when the server cannot COPY.
        PgResultPtr described = session->describeCursor(name);
        if (std::unique_ptr<Cursor> streamed =
                PgCopyCursor::start(session, statement, described.get(), shardedCount))
            return streamed;
    }
    auto shared = std::make_shared<Shared>();
    shared->session = session;
    shared->name = name;
    shared->transaction = session->transaction();
    if (!plain) {
        // Every row is made, and counted, before the first is printed: a
        // function of the statement that changes a setting the cells are
        // read by (set_config('DateStyle', ...)) has run by then, and the
        // settings are pinned again. (The window counts first anyway.)
        PgResultPtr moved = session->exec("MOVE FORWARD ALL IN " + name);
        shared->count = std::stoll(PQcmdTuples(moved.get()));
        shared->position = -1;
        session->pinSettings();
    }
    std::unique_ptr<PgCursor> cursor(new PgCursor(session, std::move(shared)));
    cursor->takeBatch(shareResult(session->exec(cursor->fetchCommand(0))), 0);
    return cursor;
}

std::unique_ptr<Cursor> PgCursor::wrap(PgResultPtr result)
{
    PGresult *rows = result.get();
    const int fields = PQnfields(rows);
    std::vector<std::string> names;
    std::vector<FieldKind> kinds;
    for (int i = 0; i < fields; ++i) {
        names.emplace_back(PQfname(rows, i));
        kinds.push_back(pgFieldKind(PQftype(rows, i)));
    }
    std::shared_ptr<KeptCursor::Result> kept = KeptCursor::start(std::move(names), kinds);
    // "INSERT 0 3", "UPDATE 2", "DELETE 0": the tag's count, or empty for a
    // command that counts nothing.
    const std::string changed = PQcmdTuples(rows);
    if (!changed.empty())
        kept->changes = std::stoll(changed);
    std::vector<Cell> cells(static_cast<std::size_t>(fields));
    std::vector<std::string> scratch(static_cast<std::size_t>(fields));
    const int count = PQntuples(rows);
    for (int row = 0; row < count; ++row) {
        for (int i = 0; i < fields; ++i) {
            Cell &cell = cells[std::size_t(i)];
            cell = Cell();
            cell.kind = kinds[std::size_t(i)];
            if (!PQgetisnull(rows, row, i))
                pgParseCell(cell, cell.kind,
                            std::string_view(PQgetvalue(rows, row, i), PQgetlength(rows, row, i)),
                            scratch[std::size_t(i)]);
        }
        KeptCursor::append(*kept, cells.data());
    }
    return KeptCursor::finish(std::move(kept));
}

std::string PgCursor::fetchCommand(std::int64_t from)
{
    std::string command;
    if (m_shared->position != from)
        command = "MOVE ABSOLUTE " + std::to_string(from) + " IN " + m_shared->name + "; ";
    command += "FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " + m_shared->name;
    m_shared->position = from + kBatchRows; // corrected when the reply comes up short
    return command;
}

// Makes `batch` the rows at hand and, when more may follow, asks for the next.
void PgCursor::takeBatch(std::shared_ptr<PGresult> batch, std::int64_t start)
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
    m_batchStart = start;
    m_rows = PQntuples(result);
    m_row = 0;
    m_more = m_rows == kBatchRows;
    if (!m_more)
        m_shared->position = -1; // past the end: the next fetch moves back first
    if (m_more)
        m_session->sendAhead(this, fetchCommand(start + m_rows));
}

// The server cursor goes back to the start and on to the end; the rows it
// passes are the ones the server keeps, so the statement does not run again.
std::int64_t PgCursor::recordCount()
{
    if (!m_shared->count) {
        const std::string &name = m_shared->name;
        PgResultPtr moved =
            m_session->exec("MOVE ABSOLUTE 0 IN " + name + "; MOVE FORWARD ALL IN " + name);
        m_shared->position = -1;
        m_shared->count = std::stoll(PQcmdTuples(moved.get()));
    }
    return *m_shared->count;
}

void PgCursor::first()
{
    if (m_batchStart == 0) {
        m_row = 0;
        return;
    }
    m_session->dropReply(this);
    takeBatch(shareResult(m_session->exec(fetchCommand(0))), 0);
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
        throw QueryError(m_session->errorMessage(batch.get()));
    }
    takeBatch(shareResult(std::move(batch)), m_batchStart + m_rows);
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
    copy->takeBatch(shareResult(m_session->exec(copy->fetchCommand(0))), 0);
    return copy;
}
