// The PostgreSQL engine: connecting (with a login when the server asks for
// one) and running statement text.
//
// Statements before the last run one by one in autocommit, so their effects
// stay. The last one is read through a server-side cursor in a REPEATABLE
// READ transaction that lasts as long as its cursors; a statement that a
// cursor cannot hold runs whole instead.
#include "query/postgres/pgconnection.h"

#include "query/databasestring.h"
#include "query/loginprompt.h"
#include "query/postgres/pgcursor.h"
#include "query/postgres/pgstatements.h"
#include "query/postgres/pgtypes.h"
#include "query/queryerror.h"

#include <algorithm>
#include <vector>

namespace {

// Connects with `database` expanded by libpq (URI, keywords, service files,
// environment and defaults all apply), then the login's user and password.
PgConnPtr connectOnce(const std::string &database, const Login *login)
{
    std::vector<const char *> keys{"dbname", "fallback_application_name"};
    std::vector<const char *> values{database.c_str(), "zarno"};
    if (login) {
        keys.insert(keys.end(), {"user", "password"});
        values.insert(values.end(), {login->user.c_str(), login->password.c_str()});
    }
    // The cells are parsed as UTF-8 whatever the string asks for.
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PgConnPtr(PQconnectdbParams(keys.data(), values.data(), 1));
}

[[noreturn]] void connectFailed(PGconn *conn)
{
    throw QueryError(pgErrorMessage(conn, nullptr));
}

class PgConnection : public Connection
{
public:
    explicit PgConnection(PgConnPtr conn)
    {
        // Pins the text forms the cells are parsed from. A server that
        // does not know one of these settings still works, less exactly.
        PQclear(PQexec(conn.get(), kPgSessionSetup));
        // Made now, on the connection's own thread: PQcancel() on it is what
        // libpq allows from any other thread, PQgetCancel() is not.
        m_cancel.reset(PQgetCancel(conn.get()));
        m_session = std::make_shared<PgSession>(std::move(conn));
    }

    std::unique_ptr<Cursor> run(std::string_view statementText) override;

    // Sends the server a cancel request for the command it is running.
    void interrupt() override
    {
        char message[256];
        if (m_cancel)
            PQcancel(m_cancel.get(), message, sizeof message);
    }

private:
    struct CancelDeleter
    {
        void operator()(PGcancel *cancel) const { PQfreeCancel(cancel); }
    };

    std::unique_ptr<Cursor> runLast(const std::string &statement);

    std::unique_ptr<PGcancel, CancelDeleter> m_cancel;
    std::shared_ptr<PgSession> m_session;
};

std::unique_ptr<Cursor> PgConnection::run(std::string_view statementText)
{
    // A new statement ends the transaction of the previous result.
    m_session->endTransaction();
    std::vector<std::string_view> statements = splitPgStatements(statementText);
    if (statements.empty())
        throw QueryError("The statement is empty");
    std::size_t index = 0;
    try {
        for (; index + 1 < statements.size(); ++index)
            m_session->exec(std::string(statements[index]));
        return runLast(std::string(statements[index]));
    } catch (const QueryError &error) {
        if (statements.size() == 1)
            throw;
        throw QueryError(std::string(error.what()) + " (statement " + std::to_string(index + 1) +
                         ": " + pgStatementSummary(statements[index]) + ")");
    }
}

std::unique_ptr<Cursor> PgConnection::runLast(const std::string &statement)
{
    m_session->beginTransaction();
    if (std::unique_ptr<PgCursor> cursor = PgCursor::declare(m_session, statement))
        return cursor;
    // Not a query a cursor can hold (or not valid at all): run it as it is,
    // so that its effects stay and any error reads as the server's own.
    m_session->endTransaction();
    return PgCursor::wrap(m_session, m_session->exec(statement));
}

} // namespace

std::unique_ptr<Connection> openPostgresConnection(const std::string &database, LoginPrompt *prompt)
{
    PgConnPtr conn = connectOnce(database, nullptr);
    if (PQstatus(conn.get()) == CONNECTION_OK)
        return std::make_unique<PgConnection>(std::move(conn));
    if (!prompt || !PQconnectionNeedsPassword(conn.get()))
        connectFailed(conn.get());

    const char *defaultUser = PQuser(conn.get());
    std::optional<Login> login =
        prompt->askLogin(redactedDatabase(database), defaultUser ? defaultUser : "");
    if (!login)
        connectFailed(conn.get());
    PgConnPtr retried = connectOnce(database, &*login);
    // The password is not needed any longer; do not leave it lying around.
    std::fill(login->password.begin(), login->password.end(), '\0');
    if (PQstatus(retried.get()) != CONNECTION_OK)
        connectFailed(retried.get());
    return std::make_unique<PgConnection>(std::move(retried));
}
