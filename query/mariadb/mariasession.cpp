// The shared connection: commands, and the one live stream of rows.
#include "query/mariadb/mariasession.h"

#include "query/queryerror.h"

#include <errmsg.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Statements up to this size are sent without asking the server how large a
// statement it takes: no server takes less.
constexpr std::size_t kSmallestMaxPacket = 1024;

// "200 MB", "1.5 MB", "900 KB", "512 bytes": whole units from ten up.
std::string sizeText(unsigned long long bytes)
{
    auto scaled = [bytes](unsigned long long unit, const char *name) {
        char text[32];
        if (bytes % unit == 0 || bytes >= 10 * unit)
            std::snprintf(text, sizeof text, "%llu %s", (bytes + unit / 2) / unit, name);
        else
            std::snprintf(text, sizeof text, "%.1f %s", double(bytes) / double(unit), name);
        return std::string(text);
    };
    if (bytes >= 1024 * 1024)
        return scaled(1024 * 1024, "MB");
    if (bytes >= 1024)
        return scaled(1024, "KB");
    return std::to_string(bytes) + " bytes";
}

// The statement's size beside the limit, in bytes when rounding would make
// them read the same.
std::string tooLarge(unsigned long long size, unsigned long long limit)
{
    std::string sizeShown = sizeText(size), limitShown = sizeText(limit);
    if (sizeShown == limitShown) {
        sizeShown = std::to_string(size) + " bytes";
        limitShown = std::to_string(limit) + " bytes";
    }
    return "The statement is " + sizeShown + ", more than the server's max_allowed_packet of " +
           limitShown + " (the server's administrator can raise it)";
}

} // namespace

MariaSession::MariaSession(MysqlPtr mysql, std::string address)
    : m_mysql(std::move(mysql)), m_address(std::move(address))
{
    mysql_get_option(handle(), MYSQL_OPT_READ_TIMEOUT, &m_readTimeout);
}

MariaSession::~MariaSession()
{
    if (m_streamStatement || !m_retired.empty()) {
        // Closed with the connection, a statement is only freed: the rows
        // still on their way are not read first.
        m_mysql.reset();
        m_retired.clear();
        return;
    }
    if (m_stream) {
        // Closing the connection stops the server; reading the rest of a
        // large result first would only waste time.
        m_stream->handle = nullptr;
        m_stream.reset();
    }
}

std::string MariaSession::errorMessage() const
{
    return errorMessage(mysql_errno(handle()), mysql_error(handle()));
}

std::string MariaSession::errorMessage(unsigned int code, const char *message) const
{
    if (wasInterrupted())
        return "Stopped: the connection to the database server at " + m_address + " was closed";
    if (code == CR_SERVER_LOST && m_readTimeout > 0) {
        // The library says the same for a server that went away; only the
        // time the call waited tells them apart.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        if (now.tv_sec - m_waitStart.tv_sec >= time_t(m_readTimeout))
            return "the database server at " + m_address + " sent nothing for " +
                   std::to_string(m_readTimeout) + " seconds (a longer read timeout waits longer)";
    }
    const std::string said = message && *message ? message : "The database server did not answer";
    // A server that stopped (a cluster's node among them): say which one.
    if (code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR)
        return "the database server at " + m_address + " closed the connection (" + said + ")";
    return said;
}

void MariaSession::interrupt()
{
    m_interrupted.store(true, std::memory_order_relaxed);
    // Shuts the socket down, which is safe from another thread.
    mariadb_cancel(handle());
}

void MariaSession::startWait()
{
    clock_gettime(CLOCK_MONOTONIC_COARSE, &m_waitStart);
}

void MariaSession::checkStatementSize(std::size_t size)
{
    if (size <= kSmallestMaxPacket)
        return;
    if (!m_maxPacket) {
        startWait();
        if (mysql_real_query(handle(), "SELECT @@max_allowed_packet", 27) != 0)
            throw QueryError(errorMessage());
        MysqlResultPtr result(mysql_store_result(handle()));
        MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
        unsigned long long value = 0;
        if (!row || !row[0] ||
            std::from_chars(row[0], row[0] + std::strlen(row[0]), value).ec != std::errc())
            throw QueryError(mysql_errno(handle()) ? errorMessage()
                                                   : "The database server did not say how "
                                                     "large a statement it takes");
        m_maxPacket = value;
    }
    // The packet holds the statement and one byte of command.
    if (size + 1 > *m_maxPacket)
        throw QueryError(tooLarge(size, *m_maxPacket));
}

bool MariaSession::send(std::string_view sql)
{
    endStream();
    checkStatementSize(sql.size());
    startWait();
    return mysql_real_query(handle(), sql.data(), sql.size()) == 0;
}

void MariaSession::finishResults()
{
    for (;;) {
        if (mysql_field_count(handle()) > 0)
            MysqlResultPtr(mysql_store_result(handle()));
        if (mysql_errno(handle()) != 0)
            throw QueryError(errorMessage());
        int more = mysql_next_result(handle());
        if (more > 0)
            throw QueryError(errorMessage());
        if (more < 0)
            return;
    }
}

void MariaSession::exec(std::string_view sql)
{
    if (!send(sql))
        throw QueryError(errorMessage());
    finishResults();
}

void MariaSession::adoptStream(const void *owner, const void *result, MysqlResultPtr rows)
{
    m_stream = std::move(rows);
    m_streamOwner = owner;
    m_streamResult = result;
    m_streamRows = 0;
}

void MariaSession::retire(const void *owner, MysqlStatementPtr statement)
{
    if (m_streamOwner == owner)
        m_streamOwner = nullptr;
    if (m_stream || m_streamStatement)
        m_retired.push_back(std::move(statement));
}

void MariaSession::adoptStatement(const void *owner, MYSQL_STMT *statement)
{
    m_streamStatement = statement;
    m_streamOwner = owner;
    m_streamResult = statement;
    m_streamRows = 0;
}

MYSQL_RES *MariaSession::startStream(const void *owner, const void *result, const std::string &sql)
{
    if (m_stream && m_streamResult == result && m_streamRows == 0) {
        m_streamOwner = owner;
        return m_stream.get();
    }
    if (!send(sql))
        throw QueryError(errorMessage());
    MysqlResultPtr rows(mysql_use_result(handle()));
    if (!rows)
        throw QueryError(mysql_errno(handle()) ? errorMessage()
                                               : "The statement no longer gives rows");
    adoptStream(owner, result, std::move(rows));
    return m_stream.get();
}

MYSQL_ROW MariaSession::fetch()
{
    startWait();
    MYSQL_ROW row = mysql_fetch_row(m_stream.get());
    if (row) {
        ++m_streamRows;
        return row;
    }
    // The end of the rows, or a failure while they were sent.
    std::string failure = mysql_errno(handle()) ? errorMessage() : std::string();
    endStream();
    if (!failure.empty())
        throw QueryError(failure);
    return nullptr;
}

void MariaSession::endStream()
{
    if (m_streamStatement) {
        // Reads and drops the rows still on their way, and the sets and
        // status of a CALL after them. A failure among them is not this
        // reader's.
        mysql_stmt_free_result(m_streamStatement);
        while (mysql_stmt_more_results(m_streamStatement) &&
               mysql_stmt_next_result(m_streamStatement) == 0)
            mysql_stmt_free_result(m_streamStatement);
        m_streamStatement = nullptr;
    } else if (m_stream) {
        m_stream.reset();
        // A CALL ends with a status of its own, and maybe more results; drop
        // them so the connection is ready. A failure among them is not this
        // reader's.
        while (mysql_more_results(handle()) && mysql_next_result(handle()) == 0)
            MysqlResultPtr(mysql_use_result(handle()));
    }
    m_streamOwner = m_streamResult = nullptr;
    m_streamRows = 0;
    // The connection is free: retired statements can be closed.
    m_retired.clear();
}

void MariaSession::beginTransaction()
{
    endTransaction();
    exec("START TRANSACTION");
    m_inTransaction = true;
    ++m_transaction;
}

void MariaSession::commit()
{
    endStream();
    m_inTransaction = false;
    ++m_transaction;
    exec("COMMIT");
}

void MariaSession::endTransaction()
{
    endStream();
    if (m_inTransaction) {
        m_inTransaction = false;
        // A snapshot wrote nothing; a failed text's transaction is undone. A
        // failure here (a lost connection) shows on the next command.
        if (send("ROLLBACK"))
            mysql_next_result(handle());
    }
    ++m_transaction;
}
