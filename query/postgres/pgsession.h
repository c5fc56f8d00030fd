// One libpq connection shared by a PostgreSQL result's cursors.
//
// A result and its clones each read through their own server-side cursor on
// the same connection, so that they share the transaction's snapshot. Each
// cursor asks for its next batch of rows ahead of time (one request in flight
// per connection) so that the server produces rows while the program writes
// the previous batch; a command from anyone else first parks that reply for
// its owner.
//
// Every wait for the server is a poll() of the connection's socket, made only
// when libpq has nothing buffered, so that it can end on its own: when the
// server sends nothing for the read timeout, or when interrupt() is called
// and the server does not answer the cancel request soon. Either closes the
// connection, and every command after fails at once.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

struct PgConnDeleter
{
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
struct PgResultDeleter
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;
using PgResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

// The message for a failed command or connection: the server's own words.
std::string pgErrorMessage(PGconn *conn, const PGresult *result);
// The byte offset in UTF-8 `sql` of the server's error position, which
// counts characters from 1; -1 when the server gives none.
int pgErrorOffset(const PGresult *result, const std::string &sql);

class PgSession
{
public:
    // `address` is the redacted database string, for messages; a
    // `readTimeout` of 0 seconds waits as long as the server takes. The
    // server's notices (NOTICE, WARNING) are dropped: libpq would print them
    // on standard error, beside the program's own messages.
    PgSession(PgConnPtr conn, std::string address, int readTimeout);
    // Ends the transaction as endTransaction() does, so the effects of the
    // statements before the last stay when the result is closed.
    ~PgSession();
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;

    PGconn *handle() const { return m_conn.get(); }

    // The message for a failed command: the server's own words, or why the
    // connection was closed on this side.
    std::string errorMessage(const PGresult *result) const;

    // Safe from any thread: wakes a wait for the server. The wait gives the
    // server a moment to answer the cancel request sent beside this, then
    // closes the connection and throws QueryError.
    void interrupt();
    // Forgets an interrupt that no wait took up, before a new statement text.
    void clearInterrupt();
    // False once the connection was closed on this side or the server's.
    bool isOpen() const { return m_closedReason.empty() && PQstatus(handle()) == CONNECTION_OK; }

    // The next row of a COPY in progress, as PQgetCopyData gives it: its
    // length, -1 after the last, -2 when the connection failed.
    int readCopy(char **row);

    // Runs `sql` and waits for its result, which may be a failure: the caller
    // decides. Never returns null.
    PgResultPtr tryExec(const std::string &sql);
    // Runs `sql`; a failure throws QueryError with the server's message.
    PgResultPtr exec(const std::string &sql);

    // Sends `sql` without waiting; its reply belongs to `owner`, who takes it
    // with takeReply(). One request per owner at a time.
    void sendAhead(const void *owner, const std::string &sql);
    bool hasReply(const void *owner) const;
    // Waits for `owner`'s reply. Throws QueryError when nothing is pending.
    PgResultPtr takeReply(const void *owner);
    // Reads whatever of the reply in flight has arrived, without waiting, so
    // that the server is not held up by a full socket buffer.
    void pump()
    {
        if (m_inFlightOwner && PQstatus(m_conn.get()) == CONNECTION_OK)
            PQconsumeInput(m_conn.get());
    }
    // Drops `owner`'s reply, waiting for it if still in flight.
    void dropReply(const void *owner);

    // Runs `sql`, commands of which the last is a COPY ... TO STDOUT, and
    // returns the result of the command before the COPY. Then the COPY's
    // rows stream: `owner` reads them from handle() with PQgetCopyData until
    // it returns -1 or -2, and then calls endCopy(). Until then the connection
    // takes no other command; one sent anyway first reads the rest of the
    // rows and drops them. A failure before the rows start throws QueryError.
    PgResultPtr startCopy(const void *owner, const std::string &sql);
    // True while `owner`'s COPY rows are still to be read.
    bool copying(const void *owner) const { return m_copyOwner == owner; }
    // The COPY's own result, after its last row: a failure says why the rows
    // stopped.
    PgResultPtr endCopy(const void *owner);
    // Reads and drops the rest of `owner`'s COPY rows, if any.
    void dropCopy(const void *owner)
    {
        if (m_copyOwner == owner)
            settle();
    }
    // The fields of the cursor `name` declared in this transaction.
    PgResultPtr describeCursor(const std::string &name);

    // The fields the server gives for `sql`, one statement, from its
    // description as the unnamed prepared statement, without running it: a
    // PGRES_COMMAND_OK result, or the failure to prepare it (which aborts the
    // open transaction, as any failure does).
    PgResultPtr describeStatement(const std::string &sql);

    // A REPEATABLE READ transaction for one statement text and its result,
    // with the session settings that the cells are parsed by.
    void beginTransaction();
    // Sets the settings that the cells are parsed by again, for the rest of
    // the open transaction: a statement of the text (SET, RESET ALL) may
    // have changed them. Nothing on a server that refused them at the
    // transaction's start. Throws QueryError.
    void pinSettings();
    // Throws QueryError when a setting that the cells are parsed by is no
    // longer the pinned one: the statement just run changed it while its
    // rows were printed (set_config() in a query), so their text cannot be
    // read as it should.
    void checkSettingsHeld();
    // Commits the current transaction, if any (a failed one rolls back); its
    // cursors are gone.
    void endTransaction();
    // Commits the current transaction, if any; throws QueryError when it
    // failed before (and is rolled back) or the server refuses the commit.
    void commit();
    // Rolls the current transaction back, if any; never throws.
    void rollBack();
    // Counts transactions, so a cursor knows whether its own is still open.
    int transaction() const { return m_transaction; }

    // A cursor name not used before on this connection.
    std::string newCursorName();

private:
    // Reads the reply in flight, if any, and parks it for its owner; reads
    // and drops the rows of a COPY in progress.
    void settle();
    void drainCopy();
    // Collects every result of the command in flight; the last is its answer.
    PgResultPtr collect();
    // Waits until libpq holds a whole result.
    void awaitResult();
    // Waits until the socket has something to read (or was closed).
    void awaitInput();
    // Closes the connection on this side, for `reason`, and throws it.
    [[noreturn]] void giveUp(const std::string &reason);

    PgConnPtr m_conn;
    std::string m_address;
    int m_readTimeout = 0;
    // interrupt() writes a byte here that awaitInput() polls beside the socket.
    int m_wake[2] = {-1, -1};
    // An interrupt was taken up: each wait gives the server only a moment.
    bool m_interrupted = false;
    std::string m_closedReason; // why this side closed the connection
    const void *m_inFlightOwner = nullptr;
    const void *m_copyOwner = nullptr;
    std::map<const void *, PgResultPtr> m_parked;
    int m_cursorCounter = 0;
    int m_transaction = 0;
    bool m_settingsRefused = false; // the server knows not every one of kPgSessionSetup
    // Why the transaction was aborted, when a read-ahead reply failed: the
    // commands after it fail only with "current transaction is aborted".
    std::string m_abortReason;
};
