// The shared connection: synchronous commands, and read-ahead replies kept
// for the cursor that asked for them.
#include "query/postgres/pgsession.h"

#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string trimmed(const char *text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// The first failure of a message libpq built up on a lost connection: it adds
// a line for each call that failed after it ("connection not open", "invalid
// socket"). A failure's own further lines are indented.
std::string firstFailure(const char *text)
{
    std::string message = trimmed(text);
    for (std::size_t at = message.find('\n'); at != std::string::npos;
         at = message.find('\n', at + 1))
        if (at + 1 < message.size() && message[at + 1] != '\t' && message[at + 1] != ' ')
            return message.substr(0, at);
    return message;
}

// Collects every result of the command in flight. Its answer is the last
// one: a failure stops the rest of a command text, and of several statements
// sent together the last is the one asked about.
PgResultPtr collect(PGconn *conn)
{
    PgResultPtr last(PQgetResult(conn));
    while (PgResultPtr more{PQgetResult(conn)}) {
        if (PQresultStatus(last.get()) != PGRES_FATAL_ERROR)
            last = std::move(more);
    }
    if (!last)
        last.reset(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
    return last;
}

bool succeeded(const PGresult *result)
{
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

} // namespace

// The byte offset in UTF-8 `sql` of the server's error position, which
// counts characters from 1; -1 when the server gives none.
int pgErrorOffset(const PGresult *result, const std::string &sql)
{
    const char *field = PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION);
    if (!field)
        return -1;
    long characters = std::strtol(field, nullptr, 10) - 1;
    if (characters < 0)
        return -1;
    std::size_t offset = 0;
    while (characters > 0 && offset < sql.size()) {
        ++offset; // the lead byte, then its continuation bytes
        while (offset < sql.size() && (static_cast<unsigned char>(sql[offset]) & 0xC0) == 0x80)
            ++offset;
        --characters;
    }
    return int(offset);
}

std::string pgErrorMessage(PGconn *conn, const PGresult *result)
{
    if (result) {
        if (const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            return primary;
        std::string message = firstFailure(PQresultErrorMessage(result));
        if (!message.empty())
            return message;
    }
    std::string message = trimmed(conn ? PQerrorMessage(conn) : nullptr);
    return message.empty() ? "The database server did not answer" : message;
}

PgSession::PgSession(PgConnPtr conn) : m_conn(std::move(conn))
{
    PQsetNoticeProcessor(
        handle(), [](void *, const char *) {}, nullptr);
}

PgSession::~PgSession()
{
    try {
        endTransaction();
    } catch (...) {
    }
}

PgResultPtr PgSession::tryExec(const std::string &sql)
{
    settle();
    if (!PQsendQuery(handle(), sql.c_str()))
        return PgResultPtr(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    return collect(handle());
}

PgResultPtr PgSession::exec(const std::string &sql)
{
    PgResultPtr result = tryExec(sql);
    if (!succeeded(result.get())) {
        const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (!m_abortReason.empty() && state && std::string_view(state) == "25P02")
            throw QueryError(m_abortReason);
        throw QueryError(pgErrorMessage(handle(), result.get()), pgErrorOffset(result.get(), sql));
    }
    return result;
}

void PgSession::sendAhead(const void *owner, const std::string &sql)
{
    settle();
    if (!PQsendQuery(handle(), sql.c_str())) {
        // Report the failure when the owner comes for its reply.
        m_parked[owner].reset(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
        return;
    }
    m_inFlightOwner = owner;
}

bool PgSession::hasReply(const void *owner) const
{
    return m_inFlightOwner == owner || m_parked.count(owner) != 0;
}

PgResultPtr PgSession::takeReply(const void *owner)
{
    if (m_inFlightOwner == owner)
        settle();
    auto parked = m_parked.find(owner);
    if (parked == m_parked.end())
        throw QueryError("No rows were requested from the server");
    PgResultPtr result = std::move(parked->second);
    m_parked.erase(parked);
    return result;
}

void PgSession::dropReply(const void *owner)
{
    if (m_inFlightOwner == owner)
        settle();
    m_parked.erase(owner);
}

void PgSession::beginTransaction()
{
    endTransaction();
    // The settings live and die with the transaction: behind a pooler that
    // hands out server connections per transaction, nothing may outlive it.
    const std::string begin = "BEGIN ISOLATION LEVEL REPEATABLE READ";
    PgResultPtr begun = tryExec(begin + "; " + kPgSessionSetup);
    if (!succeeded(begun.get())) {
        // A server that does not know one of the settings still works, less exactly.
        tryExec("ROLLBACK");
        exec(begin);
    }
    ++m_transaction;
}

void PgSession::endTransaction()
{
    settle();
    m_parked.clear();
    m_abortReason.clear();
    // COMMIT keeps what the statements before the result did; in a failed
    // transaction it rolls back, as ROLLBACK would.
    if (PQstatus(handle()) == CONNECTION_OK && PQtransactionStatus(handle()) != PQTRANS_IDLE)
        tryExec("COMMIT");
    ++m_transaction;
}

void PgSession::rollBack()
{
    try {
        settle();
    } catch (...) {
    }
    m_parked.clear();
    m_abortReason.clear();
    // A connection that is gone has nothing to roll back, and every command
    // sent to it only adds "connection not open" to libpq's message.
    if (PQstatus(handle()) == CONNECTION_OK && PQtransactionStatus(handle()) != PQTRANS_IDLE)
        tryExec("ROLLBACK");
    ++m_transaction;
}

std::string PgSession::newCursorName()
{
    return "zarno_cursor_" + std::to_string(++m_cursorCounter);
}

PgResultPtr PgSession::startCopy(const void *owner, const std::string &sql)
{
    settle();
    if (!PQsendQuery(handle(), sql.c_str()))
        throw QueryError(pgErrorMessage(handle(), nullptr));
    PgResultPtr before;
    while (PgResultPtr result{PQgetResult(handle())}) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COPY_OUT) {
            m_copyOwner = owner;
            return before;
        }
        if (!succeeded(result.get())) {
            collect(handle()); // the commands after a failure do not run
            throw QueryError(pgErrorMessage(handle(), result.get()));
        }
        before = std::move(result);
    }
    throw QueryError("The database server sent no rows");
}

PgResultPtr PgSession::endCopy(const void *owner)
{
    if (m_copyOwner != owner)
        return PgResultPtr(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    m_copyOwner = nullptr;
    return collect(handle());
}

PgResultPtr PgSession::describeCursor(const std::string &name)
{
    settle();
    PgResultPtr described(PQdescribePortal(handle(), name.c_str()));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        throw QueryError(pgErrorMessage(handle(), described.get()));
    return described;
}

void PgSession::drainCopy()
{
    m_copyOwner = nullptr;
    char *row = nullptr;
    while (PQgetCopyData(handle(), &row, 0) > 0)
        PQfreemem(row);
    PgResultPtr end = collect(handle());
    if (!succeeded(end.get()) && m_abortReason.empty())
        m_abortReason = pgErrorMessage(handle(), end.get());
}

void PgSession::settle()
{
    if (m_copyOwner)
        drainCopy();
    if (!m_inFlightOwner)
        return;
    const void *owner = m_inFlightOwner;
    m_inFlightOwner = nullptr;
    PgResultPtr reply = collect(handle());
    if (!succeeded(reply.get()) && m_abortReason.empty())
        m_abortReason = pgErrorMessage(handle(), reply.get());
    m_parked[owner] = std::move(reply);
}
