// The shared connection: synchronous commands, and read-ahead replies kept
// for the cursor that asked for them.
#include "query/postgres/pgsession.h"

#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

std::string trimmed(const char *text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// How long a server that was sent a cancel request may take to answer it
// before the connection is closed on this side: a live server answers at
// once, a stopped one never does.
constexpr std::chrono::seconds kCancelGrace{1};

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

PgSession::PgSession(PgConnPtr conn, std::string address, int readTimeout)
    : m_conn(std::move(conn)), m_address(std::move(address)), m_readTimeout(readTimeout)
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1; // Stop then only sends the cancel request
    PQsetNoticeProcessor(
        handle(), [](void *, const char *) {}, nullptr);
}

PgSession::~PgSession()
{
    // A run that was never ended keeps nothing.
    rollBack();
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

std::string PgSession::errorMessage(const PGresult *result) const
{
    return m_closedReason.empty() ? pgErrorMessage(handle(), result) : m_closedReason;
}

void PgSession::interrupt()
{
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wake[1], &byte, 1);
    }
}

void PgSession::clearInterrupt()
{
    m_interrupted = false;
    char bytes[64];
    while (m_wake[0] >= 0 && ::read(m_wake[0], bytes, sizeof bytes) > 0) {
    }
}

void PgSession::giveUp(const std::string &reason)
{
    // The server may still send, or never: either way nothing more is read
    // from this connection, and libpq finds it closed from now on.
    if (m_closedReason.empty())
        m_closedReason = reason;
    ::shutdown(PQsocket(handle()), SHUT_RDWR);
    throw QueryError(m_closedReason);
}

void PgSession::awaitInput()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point readDeadline = start + std::chrono::seconds(m_readTimeout);
    // Once interrupted, every wait of the statement text gets the grace: the
    // rows a stopped server left in the socket do not reset it for good.
    Clock::time_point cancelDeadline =
        m_interrupted ? start + kCancelGrace : Clock::time_point::max();
    for (;;) {
        pollfd fds[2] = {{PQsocket(handle()), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        Clock::time_point deadline = cancelDeadline;
        if (m_readTimeout > 0)
            deadline = std::min(deadline, readDeadline);
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = int(std::max<long long>(left, 0));
        }
        const int ready = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            giveUp(std::string("Cannot wait for the database server: ") + std::strerror(errno));
        if (ready > 0 && fds[0].revents != 0)
            return;
        if (ready > 0 && fds[1].revents != 0) {
            clearInterrupt();
            m_interrupted = true;
            cancelDeadline = std::min(cancelDeadline, Clock::now() + kCancelGrace);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= cancelDeadline)
            giveUp("Stopped: the database server at " + m_address +
                   " did not answer the request to cancel, so the connection was closed");
        if (m_readTimeout > 0 && now >= readDeadline)
            giveUp("the database server at " + m_address + " sent nothing for " +
                   std::to_string(m_readTimeout) + " seconds (a longer read timeout waits longer)");
    }
}

void PgSession::awaitResult()
{
    while (PQisBusy(handle())) {
        awaitInput();
        // A lost connection: libpq has its failure ready as the result.
        if (!PQconsumeInput(handle()))
            return;
    }
}

// The answer of a command text is its last result: a failure stops the rest
// of it, and of several statements sent together the last is the one asked
// about.
PgResultPtr PgSession::collect()
{
    awaitResult();
    PgResultPtr last(PQgetResult(handle()));
    for (;;) {
        awaitResult();
        PgResultPtr more(PQgetResult(handle()));
        if (!more)
            break;
        if (PQresultStatus(last.get()) != PGRES_FATAL_ERROR)
            last = std::move(more);
    }
    if (!last)
        last.reset(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    return last;
}

int PgSession::readCopy(char **row)
{
    for (;;) {
        const int length = PQgetCopyData(handle(), row, 1);
        if (length != 0)
            return length;
        awaitInput();
        if (!PQconsumeInput(handle()))
            return -2;
    }
}

PgResultPtr PgSession::tryExec(const std::string &sql)
{
    settle();
    if (!PQsendQuery(handle(), sql.c_str()))
        return PgResultPtr(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    return collect();
}

PgResultPtr PgSession::exec(const std::string &sql)
{
    PgResultPtr result = tryExec(sql);
    if (!succeeded(result.get())) {
        const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (!m_abortReason.empty() && state && std::string_view(state) == "25P02")
            throw QueryError(m_abortReason);
        throw QueryError(errorMessage(result.get()), pgErrorOffset(result.get(), sql));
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
    m_settingsRefused = !succeeded(begun.get());
    if (m_settingsRefused) {
        // A server that does not know one of the settings still works, less exactly.
        tryExec("ROLLBACK");
        exec(begin);
    }
    ++m_transaction;
}

void PgSession::pinSettings()
{
    if (!m_settingsRefused)
        exec(kPgSessionSetup);
}

void PgSession::checkSettingsHeld()
{
    if (m_settingsRefused)
        return;
    PgResultPtr held = exec(kPgSessionSetupHolds);
    if (PQntuples(held.get()) == 1 && PQgetvalue(held.get(), 0, 0)[0] == 't')
        return;
    throw QueryError("The statement changed a setting that its own values are printed by "
                     "(DateStyle, IntervalStyle, bytea_output, lc_monetary, "
                     "extra_float_digits or client_encoding) while it ran, so they cannot "
                     "be read exactly; set it before the statement instead");
}

PgResultPtr PgSession::describeStatement(const std::string &sql)
{
    settle();
    if (!PQsendPrepare(handle(), "", sql.c_str(), 0, nullptr))
        return PgResultPtr(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    PgResultPtr prepared = collect();
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        return prepared;
    if (!PQsendDescribePrepared(handle(), ""))
        return PgResultPtr(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    return collect();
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

void PgSession::commit()
{
    settle();
    m_parked.clear();
    const PGTransactionStatusType status = PQtransactionStatus(handle());
    if (status == PQTRANS_INERROR) {
        // COMMIT would roll back and say nothing: say why.
        std::string reason = std::exchange(m_abortReason, {});
        rollBack();
        throw QueryError(reason.empty() ? "The transaction was aborted and is rolled back"
                                        : reason);
    }
    m_abortReason.clear();
    ++m_transaction;
    if (status != PQTRANS_IDLE)
        exec("COMMIT");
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
        throw QueryError(errorMessage(nullptr));
    PgResultPtr before;
    for (;;) {
        awaitResult();
        PgResultPtr result(PQgetResult(handle()));
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COPY_OUT) {
            m_copyOwner = owner;
            return before;
        }
        if (!succeeded(result.get())) {
            collect(); // the commands after a failure do not run
            throw QueryError(errorMessage(result.get()));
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
    return collect();
}

PgResultPtr PgSession::describeCursor(const std::string &name)
{
    settle();
    PgResultPtr described = PQsendDescribePortal(handle(), name.c_str())
                                ? collect()
                                : PgResultPtr(PQmakeEmptyPGresult(handle(), PGRES_FATAL_ERROR));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        throw QueryError(errorMessage(described.get()));
    return described;
}

void PgSession::drainCopy()
{
    m_copyOwner = nullptr;
    char *row = nullptr;
    while (readCopy(&row) > 0)
        PQfreemem(row);
    PgResultPtr end = collect();
    if (!succeeded(end.get()) && m_abortReason.empty())
        m_abortReason = errorMessage(end.get());
}

void PgSession::settle()
{
    if (m_copyOwner)
        drainCopy();
    if (!m_inFlightOwner)
        return;
    const void *owner = m_inFlightOwner;
    m_inFlightOwner = nullptr;
    PgResultPtr reply = collect();
    if (!succeeded(reply.get()) && m_abortReason.empty())
        m_abortReason = errorMessage(reply.get());
    m_parked[owner] = std::move(reply);
}
