// One MariaDB connection shared by a result's cursors.
//
// The server sends a streamed result's rows down the connection until the
// last one is read, and the connection takes no other command meanwhile. So
// at most one cursor reads at a time: the one that owns the live stream. A
// cursor that needs the connection while another owns it ends that stream
// (its remaining rows are read and dropped); the other cursor later runs its
// statement again, inside the same snapshot, and skips to where it stood.
#pragma once

#include "query/mariadb/mariahandles.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MariaSession
{
public:
    // `address` is the redacted database string, for messages.
    MariaSession(MysqlPtr mysql, std::string address);
    ~MariaSession();
    MariaSession(const MariaSession &) = delete;
    MariaSession &operator=(const MariaSession &) = delete;

    MYSQL *handle() const { return m_mysql.get(); }
    // The connection's last error in the server's (or the client library's)
    // words; a connection lost to interrupt() or to the read timeout says so.
    std::string errorMessage() const;
    // The same for an error the client library gave as `code` and `message`
    // (a prepared statement's).
    std::string errorMessage(unsigned int code, const char *message) const;

    // Safe from any thread: shuts the connection's socket down, so that the
    // call waiting on it fails at once, as stopped.
    void interrupt();
    bool wasInterrupted() const { return m_interrupted.load(std::memory_order_relaxed); }

    // Notes that a call that may wait for the server starts now, so that a
    // lost connection can tell a read timeout from a server that went away.
    void startWait();

    // Sends `sql` after ending any live stream. False when the server refuses
    // it; mysql_errno() then tells why. Its results are left to the caller.
    // Throws QueryError, before sending, for a statement larger than the
    // server's max_allowed_packet, which the server would answer by closing
    // the connection.
    bool send(std::string_view sql);
    // Reads and drops every result still pending. Throws QueryError when one
    // of them is a failure.
    void finishResults();
    // Runs `sql` to the end; throws QueryError with the server's message.
    void exec(std::string_view sql);

    // Makes the pending result of the statement just sent the live stream.
    void adoptStream(const void *owner, const void *result, MysqlResultPtr rows);
    // Makes the rows of `sql` the live stream of `owner`. When the live stream
    // is already `result`'s and untouched, `owner` takes it over instead of
    // running the statement again. Throws QueryError.
    MYSQL_RES *startStream(const void *owner, const void *result, const std::string &sql);
    const void *streamOwner() const { return m_streamOwner; }
    const void *streamResult() const { return m_streamResult; }
    // Makes the rows of `statement`, just executed, the live stream of
    // `owner`, which reads them itself; ending the stream drops the rest.
    void adoptStatement(const void *owner, MYSQL_STMT *statement);
    // Rows fetched from the live stream so far.
    std::int64_t streamRows() const { return m_streamRows; }
    // The live stream's next row, or null at its end (the stream is then
    // over). Throws QueryError when the server fails while sending it.
    MYSQL_ROW fetch();
    unsigned long *lengths() const { return mysql_fetch_lengths(m_stream.get()); }
    // Ends the live stream, if any, reading and dropping its remaining rows.
    void endStream();
    // `owner` reads no more: its stream, if live, is ended only when the
    // connection is needed again, and not at all when the connection closes.
    void release(const void *owner)
    {
        if (m_streamOwner == owner)
            m_streamOwner = nullptr;
    }

    // `owner` reads no more and hands its prepared statement over, to be
    // closed once the connection is free: a live stream of it is ended only
    // when the connection is needed again, and not at all when the
    // connection closes. (Connector/C closes a statement by reading and
    // dropping whatever rows the connection is sending, whoever they are
    // for.)
    void retire(const void *owner, MysqlStatementPtr statement);

    // A transaction that writes, for a statement text of several statements.
    void beginTransaction();
    // Commits the current transaction; throws QueryError when that fails
    // (the transaction is then over, rolled back).
    void commit();
    // Ends the current transaction, if any, rolling back what it wrote.
    void endTransaction();
    // Counts transactions, so a cursor knows whether its own is still open.
    int transaction() const { return m_transaction; }

    // Throws QueryError when a statement of `size` bytes is more than the
    // server takes (its max_allowed_packet, asked once per connection).
    void checkStatementSize(std::size_t size);

private:
    MysqlPtr m_mysql;
    std::string m_address;
    unsigned int m_readTimeout = 0; // seconds, as the connection was opened with
    std::atomic<bool> m_interrupted{false};
    timespec m_waitStart{};                        // of the last call that may wait
    std::optional<unsigned long long> m_maxPacket; // read from the server when needed
    MysqlResultPtr m_stream;
    const void *m_streamOwner = nullptr;      // null when no one reads the stream
    const void *m_streamResult = nullptr;     // whose statement the stream reads
    MYSQL_STMT *m_streamStatement = nullptr;  // a prepared statement's rows, not owned
    std::vector<MysqlStatementPtr> m_retired; // closed when no stream is live
    std::int64_t m_streamRows = 0;
    int m_transaction = 0;
    bool m_inTransaction = false;
};
