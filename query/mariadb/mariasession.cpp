// The shared connection: commands, and the one live stream of rows.
#include "query/mariadb/mariasession.h"

#include "query/queryerror.h"

MariaSession::~MariaSession()
{
    if (m_stream) {
        // Closing the connection stops the server; reading the rest of a
        // large result first would only waste time.
        m_stream->handle = nullptr;
        m_stream.reset();
    }
}

std::string MariaSession::errorMessage() const
{
    const char *message = mysql_error(handle());
    return message && *message ? message : "The database server did not answer";
}

bool MariaSession::send(std::string_view sql)
{
    endStream();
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
    if (!m_stream)
        return;
    m_stream.reset();
    m_streamOwner = m_streamResult = nullptr;
    m_streamRows = 0;
    // A CALL ends with a status of its own, and maybe more results; drop them
    // so the connection is ready. A failure among them is not this reader's.
    while (mysql_more_results(handle()) && mysql_next_result(handle()) == 0)
        MysqlResultPtr(mysql_use_result(handle()));
}

void MariaSession::beginSnapshot()
{
    endTransaction();
    // Every cursor of the result reads from this snapshot, and so does the
    // count; READ ONLY makes a statement that writes fail at once, before it
    // has done anything, so that it can run once outside.
    exec("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
    m_inTransaction = true;
    ++m_transaction;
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
